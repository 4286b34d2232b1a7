#include "mfxform/elimination/PsVarElim.hpp"

#include "mfxform/elimination/detail/PsAnalysis.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/DependencyGraph.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>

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
    ValueMap const trial = with_replacements(values, solutions);
    Digraph const uses = dependency_graph(trial);
    StrongComponents const components = strong_components(uses);

    HashSet<ValuePath> cyclic;
    for (std::size_t k = 0; k < components.size(); ++k)
        for (std::size_t const position : components[k])
            if (components[k].size() > 1 || std::ranges::count(uses[position], position) != 0)
                cyclic.insert(trial.nth(position).first);
    return solutions.filtered(
        [&](ValuePath const& path, ps::Solution const&) { return !cyclic.count(path); });
}

/// A variable is replaced and its equation dropped only together.
System rebuild(System const& system, ps::Solutions const& solutions)
{
    std::vector<bool> isUsedUp(system.equations().size());
    for (auto const& [path, solution] : solutions)
        isUsedUp[solution.equation] = true;
    Vector<Equation> kept;
    for (std::size_t e = 0; e < isUsedUp.size(); ++e)
        if (!isUsedUp[e])
            kept.push_back(system.equations()[e]);
    return system.withValues(SortValues{}(with_replacements(system.values(), solutions)))
        .withEquations(std::move(kept));
}

} // namespace

PsEliminationMode PsVarElim::mEliminationMode = PsEliminationMode::Default;

SystemBundle PsVarElim::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"PsVarElim", {"CheckBasic"}}, mProvider,
        [&](System const& system, ExpressionType const& types) { return systemXform(system, types); });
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
    return solutions ? rebuild(system, without_cycles(system.values(), *solutions)) : system;
}

} // namespace mf::core
