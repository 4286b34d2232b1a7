/*
 * Derives asserts from the operators in a system's expressions and from the initial ranges of its
 * variables. Exemptions are first spread to the definitions, then the checks are collected from
 * that marked system, made scalar and appended to the asserts already there. Both call operators
 * end in systemXform(), which needs the types of the system it is given.
 */
#include "mfxform/asserts/IntroduceAsserts.hpp"

#include "mfxform/asserts/detail/Exemptions.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/ImplicitAsserts.hpp"
#include "mfxform/platform/expr/LowerAssertion.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

namespace mf::core {
namespace {

/// Part by part, in the order of the walk. An initial equation holds only at the start, and so need the
/// checks that it implies: they get `initialFlag`.
Vector<Assert> domain_asserts(System const& system, ExpressionType const& types, Parts parts)
{
    ImplicitAsserts const checksOf(types, pow_assert_behavior());
    Vector<Assert> asserts;
    // Takes one part at a time, because the flag depends on the part a check comes from. If All
    // were binary 111, the bits 1, 2 and 4 would be visited.
    for (unsigned bit = 1; bit < static_cast<unsigned>(Parts::All); bit <<= 1) {
        auto const part = static_cast<Parts>(bit);
        if (!includes(parts, part))
            continue;
        bool const atStart = part == Parts::InitialEquations;
        auto const collect = [&](Expression const& e) {
            for (Assert const& check : checksOf(e))
                asserts.push_back(atStart ? add_flag(check, MFFlagStrings::initialFlag()) : check);
        };
        for_each_expression(system, {Kind::Op, collect}, part);
    }
    return asserts;
}

Vector<Assert> range_asserts(ValueMap const& values)
{
    // Built once, and then copied with a new predicate for each range.
    static Assert const notEmpty({}, xform_message("ImaxGreaterThanImin"));
    Vector<Assert> asserts;
    for (auto const& [path, value] : values)
        if (value.is<Continuous, DiscreteExplicit>() && value.hasInitialRange()) {
            // The comparison is strict, so a range from 2 to 2 fails its assert.
            Range const& range = *value.asVariable()->initial_range();
            asserts.push_back(notEmpty.withPred(lt(range.min(), range.max())));
        }
    return asserts;
}

} // namespace

SystemBundle IntroduceAsserts::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"IntroduceAsserts", {"CheckBasic"}}, mProvider,
                            std::bind_front(&IntroduceAsserts::systemXform, this));
}

System IntroduceAsserts::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System IntroduceAsserts::systemXform(System const& system, ExpressionType const& types) const
{
    System const marked = exemptions::extend_to_definitions(system, types);
    // The marked system can hold copies of intermediates that the given types do not cover, so
    // what follows must use these types.
    ExpressionType const markedTypes = system_types(marked, types);

    Vector<Assert> found =
        domain_asserts(marked, markedTypes, mInnerLoop ? all_but(Parts::Events) : Parts::All);
    found.append(range_asserts(marked.values()));

    // Asserts that were there before stay first and unchanged; only the new ones are made scalar
    // and tagged against events.
    Vector<Assert> asserts = marked.asserts();
    for (Assert const& check : scalarize_assert(found, markedTypes))
        asserts.push_back(check.withPred(Tag(check.pred(), NoEvent{})));
    return marked.withAsserts(std::move(asserts));
}

} // namespace mf::core
