/*
 * Turns delay expressions into Delayed values and references to them. For a delay that it meets,
 * `systemXform` has the factory make the value, wraps the reference in a condition that selects
 * the history early on, unless that is switched off, and attaches the checks of the delay times as
 * assertions. These are then lifted out of the expressions and added to the system, whose values
 * are sorted last.
 */
#include "mfxform/lowering/LowerDelays.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/ExemptValues.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/ScalarizedAsserts.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core {
namespace {

// Without a taumax only tau > 0 is checked, as `value_for` then takes tau itself for the bound.
Vector<Assert> asserts_of(Delay const& delay)
{
    static Assert const positive({}, xform_message("DelayTauLeZero"));
    static Assert const bounded({}, xform_message("DelayTauGtTaumax"));

    Expression const& tau = delay.tau();
    Vector<Assert> asserts{positive.withPred(with_origin(lt(0, tau), top_origin(tau)))};
    if (std::optional<Expression> const taumax = delay.taumax())
        asserts.push_back(bounded.withPred(with_origin(le(tau, *taumax), top_origin(*taumax))));
    return asserts;
}

// An array gets its times once per element: a size of 3 and a tau of 0.5 give 0.5 three times.
Delayed value_for(Delay const& delay, Type const& type)
{
    auto const perElement = [&](Expression const& time) {
        return type.isScalar() ? time : repeated(time, type.size());
    };
    return Delayed(delay.expression(), perElement(delay.tau()), delay.history(),
                   perElement(delay.taumax().value_or(delay.tau())));
}

// With a start at 0 and tau = 2, the history holds up to and including t = 2, where 2 - 2 <= 0; at
// t = 3 the delayed value is read.
Expression history_until_start(Delay const& delay, Expression const& delayed, OptionalOrigin const& origin)
{
    return Conditional(with_origin(le(Time() - delay.tau(), StartTime()), origin), delay.history(), delayed);
}

} // namespace

SystemBundle LowerDelays::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"LowerDelays", {"CheckBasic"}}, mProvider,
                            std::bind_front(&LowerDelays::systemXform, this));
}

System LowerDelays::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System LowerDelays::systemXform(System const& system, ExpressionType const& types) const
{
    // Delays in the parts left out here stay as they are. The search below uses the same parts, so
    // a system with delays only there just has its values sorted.
    constexpr Parts parts = all_but(Parts::InstanceArguments | Parts::InitialEquations | Parts::Events);
    // Most systems hold no delay. The records tell so from their summaries, where the walks below would
    // read the nodes of the whole system three times to change nothing; the values still come back sorted.
    if (!contains_any(system, only(Kind::Delay), parts))
        return system.withValues(SortValues{}(system.values()));

    auto factory = SecondaryVariableFactory::build(system, "delayed");
    auto const lowerDelay = [&](Expression const& e, Rewriter& traversal) -> Expression {
        Delay const delay = e.get<Delay>();
        Expression const delayed = factory(value_for(delay, types(delay.expression())));
        return Assertion(mOmitHistoryCondition ? delayed
                                               : history_until_start(delay, delayed, traversal.origin()),
                         asserts_of(delay));
    };
    Rewriter lowerDelays(Kind::Delay, lowerDelay, Visit::EveryOccurrence);

    // The lifted assertions may refer to Delayed values that so far exist only in the factory.
    ExpressionType const extendedTypes = system_types(ValueLookup(system).with(factory), types);
    Vector<Assert> asserts;
    LowerAssertion const lowerAssertions(asserts, extendedTypes);
    System const mapped =
        mapSystem(with_exempt_operands(system, Kind::Delay, parts),
                  {Kind::Delay, [&](Expression const& e) { return lowerAssertions(lowerDelays(e)); }}, parts);

    // A new value can read values of the system and be read by others, so no fixed place at the
    // front or back would do.
    return add_scalarized_assert(mapped.withValues(SortValues{}(factory.incorporateCopy(mapped.values()))),
                                 asserts, extendedTypes);
}

} // namespace mf::core
