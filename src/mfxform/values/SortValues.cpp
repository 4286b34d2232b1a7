#include "mfxform/values/SortValues.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/DependencyGraph.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace mf::core {
namespace {

/// The first bytes of a text, as a number that orders as the text does, or ties where the text does not
/// decide within them.
std::uint64_t leading_bytes(std::string_view text)
{
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes = bytes << CHAR_BIT | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    return bytes;
}

/// The positions of the values, by ascending path.
std::vector<std::size_t> positions_by_path(ValueMap const& values)
{
    // The texts are fetched once: going through the interned entries in each comparison is what
    // would make a large sort slow. Most names differ in their first bytes, which the keys hold, so
    // that most comparisons read no text at all.
    struct Key {
        std::string_view container;
        std::string_view name;
        std::uint64_t nameStart;
        std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(values.size());
    for (auto const& [path, value] : values) {
        std::string_view const name = path.tail().name();
        keys.push_back({path.head().view(), name, leading_bytes(name), keys.size()});
    }

    auto const isBefore = [&](Key const& a, Key const& b) {
        if (a.container.data() != b.container.data())
            return a.container < b.container;
        if (a.nameStart != b.nameStart)
            return a.nameStart < b.nameStart;
        if (a.name.data() != b.name.data())
            return a.name < b.name;
        return values.nth(a.position).first < values.nth(b.position).first;
    };
    // Most maps were sorted before, and have had a few values appended since.
    auto const appended = std::ranges::is_sorted_until(keys, isBefore);
    std::stable_sort(appended, keys.end(), isBefore);
    std::ranges::inplace_merge(keys, appended, isBefore);

    std::vector<std::size_t> positions(keys.size());
    std::ranges::transform(keys, positions.begin(), &Key::position);
    return positions;
}

/// The same graph with the value at `positions[k]` as vertex k, and each vertex's edges in ascending order.
Digraph renumbered(Digraph graph, std::vector<std::size_t> const& positions)
{
    std::vector<std::size_t> vertexAt(positions.size());
    for (std::size_t vertex = 0; vertex < positions.size(); ++vertex)
        vertexAt[positions[vertex]] = vertex;

    Digraph result(graph.size());
    for (std::size_t position = 0; position < graph.size(); ++position) {
        if (graph[position].empty())
            continue;
        for (std::size_t& used : graph[position])
            used = vertexAt[used];
        std::ranges::sort(graph[position]);
        result[vertexAt[position]] = std::move(graph[position]);
    }
    return result;
}

} // namespace

SystemBundle SortValues::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, unrecorded("SortValues"), *this);
}

System SortValues::operator()(System const& system) const
{
    return system.withValues((*this)(system.values()));
}

ValueMap SortValues::operator()(ValueMap const& values) const
{
    std::vector<std::size_t> const positions = positions_by_path(values);
    std::vector<std::size_t> order =
        strong_components(renumbered(dependency_graph(values), positions)).vertices;
    for (std::size_t& vertex : order)
        vertex = positions[vertex];
    if (std::ranges::is_sorted(order))
        return values;

    ValueMap sorted;
    sorted.reserve(values.size());
    for (std::size_t const position : order)
        sorted.insert(values.nth(position).first, values.nth(position).second);
    return sorted;
}

} // namespace mf::core
