/*
 * Applies the propagated marks to one system: it rewrites and flags the equations, then flags the
 * variables and observables, and finally puts the result to PhasorRestriction. The equations have
 * to come first, because rewriting them fills the factory and records the integrand values that
 * mark_variables asks for. Observables are classified on the system as it was before, with their
 * expressions left as they are.
 */
#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/freqtime/FreqTimeMessages.hpp"
#include "mfxform/freqtime/PhasorRestriction.hpp"
#include "mfxform/freqtime/detail/FreqTimeRewriteVisitor.hpp"
#include "mfxform/freqtime/detail/Passes.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

namespace mf::core::freqtime {
namespace {

/// The simulator reads the base frequency off the clock's value.
DiscreteExplicit clock_value(double baseFrequency)
{
    TransformInfo const info(TransformType::PhasorBasic, ContainerPath(), Origin::MAX_NOTE(), {}, {}, {},
                             true);
    return DiscreteExplicit(Priority::None, baseFrequency, baseFrequency, {}, info);
}

// Strips everything but integFlag. As nothing is added, an unchanged size means that there was no
// other flag, which rewrite_equations uses as a test.
Flags integ_flags(Flags const& flags)
{
    Flags kept;
    for (qvf::ZtId const flag : flags)
        if (flag == MFFlagStrings::integFlag())
            kept.push_back(flag);
    return kept;
}

// Entry i of either mask belongs to equation i. The order of the equations is kept, so the marks
// and facts still fit by position.
struct RewrittenEquations {
    Vector<Equation> equations;
    std::vector<bool> affineCheckEquations;
    std::vector<bool> massMatrixCheckEquations;
};

RewrittenEquations rewrite_equations(System const& system, GeneralTimeFreqInfo const& marks,
                                     VarEqnInfo const& facts, FreqTimeRewriteVisitor& rewrite)
{
    RewrittenEquations result;
    for (std::size_t i = 0; i < system.equations().size(); ++i) {
        Equation const& equation = system.equations()[i];
        Flags flags = integ_flags(equation.flags());
        // The affine check is for equations that had no flag besides integFlag and use no variable
        // at an interface. An equation with integFlag and one other flag shrinks from 2 to 1 and
        // is left out.
        result.affineCheckEquations.push_back(flags.size() == equation.flags().size() &&
                                              !marks.interfaceMap.contains(i));
        result.massMatrixCheckEquations.push_back(facts.dotEquations[i] && marks.freq.eqns[i]);

        // An algebraic equation holds at every instant, so it joins the frequency domain whatever its mark.
        bool const isTimeDomain = facts.dotEquations[i] && marks.time.eqns[i];
        auto [expression, integSeen] = rewrite(equation.expression(), isTimeDomain);
        if (isTimeDomain)
            flags.push_back(MFFlagStrings::timeFlag());
        if (integSeen)
            flags.push_back(MFFlagStrings::integFlag());
        result.equations.emplace_back(std::move(expression), std::move(flags));
    }
    return result;
}

/// The simulator appends these to the names of the variables that it makes.
void reject_reserved_suffix(ValuePath const& path)
{
    // Only the end of the tail is tested: speed__freqtime_offset is refused,
    // speed__freqtime_offset2 is not.
    for (std::string_view const suffix : {"__freqtime_cos_ampl", "__freqtime_sin_ampl", "__freqtime_offset"})
        if (path.tail().name().ends_with(suffix))
            throw_message(messages::FrequencyTimeReservedVariableSuffix(to_string(path)));
}

ValueMap mark_variables(ValueMap const& values, GeneralTimeFreqInfo const& marks,
                        FreqTimeRewriteVisitor const& rewrite)
{
    return transformValues(values, [&](ValuePath const& path, Value const& value) -> Value {
        auto const* variable = value.getIf<Continuous>();
        // Other values leave before the suffix test, so the reserved endings are refused for
        // continuous variables only.
        if (!variable)
            return value;
        reject_reserved_suffix(path);

        Flags flags = variable->flags();
        // A variable with integFlag that no integrand refers to loses its other flags; one that a
        // sensor integrates keeps them. This depends on rewrite_equations having run with the same
        // visitor.
        if (hasFlag(flags, MFFlagStrings::integFlag()) && !rewrite.isIntegrandValue(path))
            flags = integ_flags(flags);
        // Absence from the time domain is enough to lose the priority, so a variable without a
        // mark is treated like one of the frequency domain.
        if (!marks.time.vars.contains(path))
            return variable->withFlags(std::move(flags)).withPriority(Priority::None);
        flags.push_back(MFFlagStrings::timeFlag());
        return variable->withFlags(std::move(flags));
    });
}

ObservableMap mark_observables(System const& system, ClassTimeValues const& classTimeValues,
                               GeneralTimeFreqInfo const& marks, ExpressionType const& types)
{
    auto const holdingDomain = [&](GeneralDomainMarks const& domain, bool isTime) {
        // A subsystem reference falls in exactly one of the two domains, but a local reference,
        // say to a parameter, can be in neither. isTime is captured by value because the predicate
        // outlives this call, while domain refers to marks, which stays alive.
        auto const isInDomain = [&, isTime](Expression const& e) {
            if (e.is(Kind::SubsystemReference))
                return isTimeInterfaceValue(e.subsystemPath(), system.subsystemInstances(),
                                            classTimeValues) == isTime;
            return e.is(Kind::Reference) && domain.vars.contains(e.path());
        };
        return holding(ExpressionPredicate(isInDomain), system);
    };
    ExpressionPredicate const holdsFrequency = holdingDomain(marks.freq, false);
    ExpressionPredicate const holdsTime = holdingDomain(marks.time, true);

    auto const isTimeVaryingLeaf = [&](Expression const& e) {
        return e.asPath() ? system.values().at(e.path()).is<Continuous, Input>()
                          : e.is(only(Kind::Time, Kind::SubsystemReference));
    };
    SecondaryVariableFactory pieces = SecondaryVariableFactory::build(system, "piece");
    ExtractAffineTerm const split =
        system_extractor(system, types, constant_test(system), isTimeVaryingLeaf, pieces);

    ObservableMap observables = system.observables();
    for (std::size_t i = 0; i < observables.size(); ++i) {
        Observable const& observable = system.observables().nth(i).second;
        Expression const& e = observable.expression();
        if (!holdsFrequency(e))
            continue;
        // To count as FrequencyDomain an observable must be free of time-domain values and split
        // fully into constants times leaves. With x in the frequency domain, 2 * x qualifies; x *
        // x leaves a remainder and is mixed, as is x + y with y in the time domain.
        if (holdsTime(e) || split(e).remainder)
            observables.replaceAt(
                i, observable.withFlags(observable.flags().with(ObservableFlags::MixedDomain)));
        else
            observables.replaceAt(
                i, observable.withFlags(observable.flags().with(ObservableFlags::FrequencyDomain))
                       .withPriority(Priority::None));
    }
    return observables;
}

} // namespace

System post_propagate(System const& system, ClassTimeValues const& classTimeValues,
                      GeneralTimeFreqInfo const& marks, VarEqnInfo const& facts, double baseFrequency,
                      ExpressionType const& types, bool forDiagnostics)
{
    SecondaryVariableFactory factory = SecondaryVariableFactory::build(system, "discTime");
    // The clock has to be the first value taken from this factory to get the name discTime0; the
    // copies made during rewriting come after it. A base frequency of 50 gives the period 0.02,
    // and zero must have been ruled out by the caller.
    FreqTimeRewriteVisitor rewrite(system, factory, factory(clock_value(baseFrequency)), 1.0 / baseFrequency);

    RewrittenEquations const rewritten = rewrite_equations(system, marks, facts, rewrite);
    ValueMap values = mark_variables(system.values(), marks, rewrite);
    // By now the rewriting has made all its copies; taken in earlier, some that the equations
    // refer to would be missing. Coming after mark_variables, the new values also escape its flags
    // and its suffix test.
    factory.incorporate(values);
    System result = system.withValues(std::move(values))
                        .withEquations(rewritten.equations)
                        .withObservables(mark_observables(system, classTimeValues, marks, types));

    if (!forDiagnostics && !getFreqtimeRelax())
        PhasorRestriction(types.provider())(result, rewritten.affineCheckEquations,
                                            rewritten.massMatrixCheckEquations,
                                            types.subsystemSymbolTypeFcn(), classTimeValues);
    return result;
}

} // namespace mf::core::freqtime
