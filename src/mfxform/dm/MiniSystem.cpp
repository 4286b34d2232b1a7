/*
 * Extracts selected equations together with the values reached from them and from selected
 * variables, by collecting everything used in one set and copying those values into a new sorted
 * map.
 */
#include "mfxform/dm/MiniSystem.hpp"

#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core {

std::pair<ValueMap, Vector<Equation>>
MiniSystem::operator()(qvf::SequenceSet<GeneralValuePath> const& variables,
                       std::vector<std::size_t> const& equationIndices) const
{
    UsedValues const search(all_propagator(mSystem));
    // Shared by both searches, so a value needed several times is copied once.
    UsedSet used;
    Vector<Equation> equations;
    for (std::size_t const index : equationIndices) {
        equations.push_back(mSystem.equations().at(index));
        search(equations.back().expression(), used);
    }
    for (GeneralValuePath const& variable : variables)
        search.add(variable, used);

    ValueMap values;
    for (GeneralValuePath const& path : used)
        values.insert(path.local(), mSystem.values().at(path.local()));
    return {SortValues{}(values), std::move(equations)};
}

} // namespace mf::core
