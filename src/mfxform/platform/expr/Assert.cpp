/*
 * Values that never change in place: the ID and text sit behind a shared pointer to const, so
 * withPred and withFlags copy the assert, alter one member of the copy, and share the words with
 * the original.
 */
#include "mfxform/platform/expr/Assert.hpp"

#include <tuple>

namespace mf::core {

Assert::Assert(Expression pred, AssertType type, qvf::MessageId id, qvf::ustring msg, Flags flags)
    : mPred(std::move(pred)),
      mType(type),
      mWords(std::make_shared<Words>(Words{std::move(id), std::move(msg)})),
      mFlags(std::move(flags))
{
}

Assert::Assert(Expression pred, qvf::Message const& message)
    : Assert(std::move(pred), AssertType::Error, message.id(), message.formattedMessage())
{
}

Assert Assert::withPred(Expression pred) const
{
    Assert changed = *this;
    changed.mPred = std::move(pred);
    return changed;
}

Assert Assert::withFlags(Flags flags) const
{
    Assert changed = *this;
    changed.mFlags = std::move(flags);
    return changed;
}

std::weak_ordering operator<=>(Assert const& a, Assert const& b)
{
    // Compares the words by content, not by pointer, so asserts built separately from equal parts
    // are equivalent.
    return std::tie(a.mPred, a.mType, a.id(), a.msg(), a.mFlags) <=>
           std::tie(b.mPred, b.mType, b.id(), b.msg(), b.mFlags);
}

} // namespace mf::core
