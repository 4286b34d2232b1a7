/*
 * Turns variables that an analysis of the equations can solve into intermediates and drops the
 * equations that gave them. Both call operators end in `systemXform`, which checks the mode,
 * collects the solutions, leaves out cyclic ones and rebuilds the values and equations together.
 * The mode is one static shared by all instances, while the choice about nonlinear observables
 * belongs to each instance.
 */
#include "mfxform/elimination/PsVarElim.hpp"

#include "mfxform/elimination/detail/Eliminable.hpp"
#include "mfxform/elimination/detail/PsAnalysis.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core {
namespace {

bool eliminates(PsEliminationMode mode, bool avoidNonlinearObservables)
{
    if (avoidNonlinearObservables)
        return mode == PsEliminationMode::Always;
    return mode != PsEliminationMode::Default && mode != PsEliminationMode::Never;
}

/// Each solved variable as an intermediate, followed by the auxiliary values of its solution.
ValueMap with_replacements(ValueMap const& values, ps::Solutions const& solutions)
{
    ValueMap replaced;
    for (auto const& [path, value] : values) {
        ps::Solution const* solution = solutions.find(path);
        // A path with a solution must name a continuous variable, because the intermediate takes
        // over its origin.
        replaced.insert(path, solution ? Intermediate(solution->expression, value.get<Continuous>().origin())
                                       : value);
        if (solution)
            replaced.append(solution->auxiliaries);
    }
    return replaced;
}

/// Leaves out the solutions that would, in the end, define a variable by itself.
ps::Solutions without_cycles(ValueMap const& values, ps::Solutions const& solutions)
{
    // The test puts in all solutions at once: if x is solved through y and y through x, both are
    // left out, and both variables keep their equations.
    HashSet<ValuePath> const cyclic = elimination::cyclic_values(with_replacements(values, solutions));
    return solutions.filtered(
        [&](ValuePath const& path, ps::Solution const&) { return !cyclic.count(path); });
}

/// A variable is replaced and its equation dropped only together.
System rebuild(System const& system, ps::Solutions const& solutions)
{
    // Indexed by position in the original list: with three equations and a solution from position
    // 1, the first and the last stay.
    std::vector isKept(system.equations().size(), true);
    for (auto const& [path, solution] : solutions)
        isKept[solution.equation] = false;
    return system.withValues(SortValues{}(with_replacements(system.values(), solutions)))
        .withEquations(system.equations().selected(isKept));
}

} // namespace

PsEliminationMode PsVarElim::mEliminationMode = PsEliminationMode::Default;

SystemBundle PsVarElim::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"PsVarElim", {"CheckBasic"}}, mProvider,
                            std::bind_front(&PsVarElim::systemXform, this));
}

System PsVarElim::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System PsVarElim::systemXform(System const& system, ExpressionType const& types) const
{
    if (!eliminates(mEliminationMode, mAvoidNonlinearObservables) || system.equations().empty())
        return system;
    std::optional<ps::Solutions> const solutions =
        ps::analyse_equations(system, types, mProvider).propagate();
    // Cycles are judged on the original values, before any equation goes. Without a result from
    // the propagation the system comes back as it was.
    return solutions ? rebuild(system, without_cycles(system.values(), *solutions)) : system;
}

} // namespace mf::core
