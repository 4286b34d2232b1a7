#include "mfxform/elimination/detail/Eliminable.hpp"

#include "mfxform/frame/DependencyGraph.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

#include <algorithm>

namespace mf::core::elimination {
namespace {

/// What the continuous variables' initial values use at any remove, if they can vary.
HashSet<ValuePath> used_by_initial_values(ValueMap const& values)
{
    // Numbers and operations on them never vary, so a value whose fields hold nothing else is passed
    // over by its kinds, without a look at its content, which at this size would miss the cache.
    constexpr KindSet mayVary = anyKind.without(only(Kind::Constant, Kind::Op, Kind::Tag));
    ExpressionVariability const variability = system_variabilities(values);
    std::vector<std::size_t> pending;
    for (std::size_t position = 0; position < values.size(); ++position)
        if (Value const& value = values.nth(position).second;
            value.is<Continuous>() && value.contains(mayVary))
            if (variability(value.get<Continuous>().initial_value()) > Variability::Parametric)
                pending.push_back(position);
    if (pending.empty())
        return {};

    Digraph const uses = dependency_graph(values);
    HashSet<ValuePath> used;
    while (!pending.empty()) {
        std::size_t const user = pending.back();
        pending.pop_back();
        for (std::size_t const position : uses[user])
            if (used.insert(values.nth(position).first).second)
                pending.push_back(position);
    }
    return used;
}

} // namespace

bool is_unconstrained(Value const& value)
{
    // What it asks lies beside the pointer, so that a pass over many variables reads nothing behind it.
    // Another kind throws, as a look at its content would.
    value.get<Continuous>();
    return !hasFlag(value, MFFlagStrings::interfaceFlag()) && value.variablePriority() >= Priority::None &&
           !value.hasInitialRange();
}

HashSet<ValuePath> cyclic_values(ValueMap const& values)
{
    Digraph const uses = dependency_graph(values);
    StrongComponents const components = strong_components(uses);
    HashSet<ValuePath> cyclic;
    for (std::size_t k = 0; k < components.size(); ++k)
        for (std::size_t const position : components[k])
            if (components[k].size() > 1 || std::ranges::count(uses[position], position) != 0)
                cyclic.insert(values.nth(position).first);
    return cyclic;
}

System eliminate_without_cycles(System const& system, Elimination eliminate)
{
    System const result = eliminate({});
    HashSet<ValuePath> const used = used_by_initial_values(system.values());
    return used.empty() || cyclic_values(result.values()).empty() ? result : eliminate(used);
}

} // namespace mf::core::elimination
