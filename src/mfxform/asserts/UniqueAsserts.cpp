/*
 * Removes repeated asserts in one pass that keeps their order. Each predicate is compared in a
 * form without its origins but with its origin stack put back on top, so equal checks from
 * different stacks both survive.
 */
#include "mfxform/asserts/UniqueAsserts.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {
namespace {

Vector<Assert> unique_asserts(Vector<Assert> const& asserts)
{
    Rewriter withoutPlaces(only(TagKind::Origin, TagKind::OriginStack), drop_tag);
    HashSet<Assert> seen;
    Vector<Assert> unique;
    for (Assert const& check : asserts) {
        std::optional<OriginStack> const stack = origin_stack(check.pred());
        auto const underStack = [&](Expression const& pred) {
            return check.withPred(stack ? Tag(pred, *stack) : pred);
        };
        // The stripped form serves only as the key; the assert that is kept retains the origins
        // inside its predicate.
        if (seen.insert(underStack(withoutPlaces(check.pred()))).second)
            unique.push_back(underStack(check.pred()));
    }
    return unique;
}

} // namespace

SystemBundle UniqueAsserts::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, unrecorded(), *this);
}

System UniqueAsserts::operator()(System const& system) const
{
    return system.withAsserts(unique_asserts(system.asserts()));
}

} // namespace mf::core
