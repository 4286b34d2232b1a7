/*
 * Runs the stages that turn a system driven by sinusoids into equations for its steady state.
 * Validation fills the result with the frequencies and sample points that the later stages read.
 * Then variables are substituted, intermediates copied for each instant, integrals averaged and
 * equations sampled. The marks of the time domain go by the position of an equation in the input,
 * so no stage before the sampling of the equations may add, drop or reorder any.
 */
#include "mfxform/phasor/PhasorTransform.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/phasor/detail/Sampling.hpp"
#include "mfxform/phasor/detail/Stages.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core {
namespace {

using namespace phasor;

/// In the steady state, offsets and amplitudes do not change.
System in_steady_state(System const& system, HashSet<ValuePath> const& phasorVariables,
                       Calculus const& calculus)
{
    // Dots of variables that stay in the time domain are kept, since those may still change.
    Rewriter narrowband(Kind::Dot, [&](Expression const& e, Rewriter&) -> Expression {
        ValuePath const variable = used_path(e).local();
        return phasorVariables.contains(variable) ? make_constant(calculus.lower.typeChecker()(variable)) : e;
    });
    return mapSystem(system,
                     [&](Expression const& e) { return calculus.simplify(narrowband(calculus.lower(e))); });
}

} // namespace

PhasorTransform::Result PhasorTransform::operator()(System const& input) const
{
    Result result;
    ExpressionType const types = system_types(input, mProvider);
    TimeFreqInfo domains = validate_phasor(input, types, mSettings, result);
    time_freq_partition(domains);
    DomainMarks const time = dynamic_part(domains.time, input, types);

    Substitution substitution = substitute_phasors(input, types, time.vars, result.angularFrequencies);
    result.substitutions = std::move(substitution.map);
    System system = substitution.system.withInitialEquations({});

    Instants instants = instants_at(result.samplePoints);
    // This also records the copies in the instants, where both sampling stages below look them up.
    system = create_sampled_intermediates(
        system, instants, SecondaryVariableFactory::build(input, "phasor_intermediates_"), mProvider);
    if (mSettings.harmonicCount != 0)
        system = system.withObservables(
            with_branch_observables(system.observables(), result.baseFrequency, time.vars));

    // Built only now, so that it knows the substituted variables and the copied intermediates.
    Calculus const calculus(system, mProvider);
    // Integrals must go first, because the sampling of equations passes over each Integ that it
    // meets.
    system = average_integrals(system, instants, calculus, constant_evaluator(input, mProvider));
    system = sample_equations(system, time.eqns, instants, calculus);
    result.system = in_steady_state(SortValues{}(system), substitution.phasorVariables, calculus);
    return result;
}

} // namespace mf::core

namespace quarvel::common::mf::system::xform {

PhasorUnsupportedVariableType::PhasorUnsupportedVariableType(qvf::ustring name)
    : BaseMsgID(::mf::core::xform_record("PhasorUnsupportedVariableType", {std::move(name)}))
{
}

} // namespace quarvel::common::mf::system::xform
