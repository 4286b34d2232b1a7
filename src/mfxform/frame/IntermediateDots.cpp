/*
 * Expands the Dots of local intermediates by mutual recursion: the rewriter hands each Dot to
 * expand, which lowers the derivative of the definition and rewrites the result again, so chains
 * of intermediates unwind.
 */
#include "mfxform/frame/IntermediateDots.hpp"

namespace mf::core {

ExpandIntermediateDots::ExpandIntermediateDots(ValueLookup values, LowerTimeDerivative lower)
    : mValues(std::move(values)),
      mLower(std::move(lower)),
      mRewriter(
          Kind::Dot, [this](Expression const& e, Rewriter&) { return expand(e.get<Dot>()); },
          Visit::OncePerLargeNode)
{
}

Expression ExpandIntermediateDots::expand(Dot const& dot)
{
    ValuePath const* path = dot.id().asLocal();
    auto const* intermediate = path ? mValues.findAs<Intermediate>(*path) : nullptr;
    if (!intermediate)
        return dot;
    // The level is part of the key because the first and second derivatives of one path differ.
    return mExpansions({*path, dot.level()},
                       [&] { return mRewriter(mLower(Der(dot.level(), intermediate->expression()))); });
}

} // namespace mf::core
