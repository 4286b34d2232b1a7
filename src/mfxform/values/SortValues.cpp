#include "mfxform/values/SortValues.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/DependencyGraph.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace mf::core {
namespace {

/// Eight bytes of the text from `from` on, the first the most significant, padded with zeros. Where the
/// prefixes of two texts differ, they order as the texts do.
std::uint64_t prefix_of(std::string_view text, std::size_t from = 0)
{
    std::uint64_t prefix = 0;
    for (std::size_t k = from; k < from + sizeof prefix; ++k)
        prefix = prefix << 8 | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0U);
    return prefix;
}

/// The positions of the values, by ascending path.
std::vector<std::size_t> positions_by_path(ValueMap const& values)
{
    // The prefixes are fetched once: going through the interned entries in each comparison is what
    // would make a large sort slow. A model has about as many containers as values, so most pairs
    // differ in the prefixes of their containers. Those are sixteen bytes long, as a block name and
    // a number of five or more digits already fill eight, and comparing the texts misses the cache.
    // The sort moves its keys many times over, so a key is kept small: a map holds far fewer than
    // 2^32 values, and a container's text is far shorter. Names that share their prefix go back to
    // the paths.
    struct Key {
        std::uint64_t containerPrefix;
        std::uint64_t containerNextPrefix;
        std::uint64_t namePrefix;
        char const* containerText; // one interned text for each container
        std::uint32_t containerLength;
        std::uint32_t position;

        std::string_view container() const { return {containerText, containerLength}; }
    };
    std::vector<Key> keys;
    keys.reserve(values.size());
    // Each text lies at the end of a chain: the path's interned entry, the entries of its container and
    // name, their texts. Each link is fetched ahead, nearer for the later ones, so that the misses of
    // many values overlap.
    constexpr std::size_t pathsAhead = 24;
    constexpr std::size_t textEntriesAhead = 16;
    constexpr std::size_t textsAhead = 8;
    for (auto const& [path, value] : values) {
        fetch_ahead(values, keys.size(), pathsAhead,
                    [](auto const& entry) { __builtin_prefetch(&entry.first.head()); });
        fetch_ahead(values, keys.size(), textEntriesAhead,
                    [](auto const& entry) { entry.first.prefetchTextEntries(); });
        fetch_ahead(values, keys.size(), textsAhead, [](auto const& entry) {
            __builtin_prefetch(entry.first.head().view().data());
            __builtin_prefetch(entry.first.tail().name().data());
        });
        std::string_view const container = path.head().view();
        keys.push_back({prefix_of(container), prefix_of(container, sizeof(std::uint64_t)),
                        prefix_of(path.tail().name()), container.data(),
                        static_cast<std::uint32_t>(container.size()),
                        static_cast<std::uint32_t>(keys.size())});
    }

    auto const isBefore = [&](Key const& a, Key const& b) {
        if (a.containerText != b.containerText) {
            if (a.containerPrefix != b.containerPrefix)
                return a.containerPrefix < b.containerPrefix;
            if (a.containerNextPrefix != b.containerNextPrefix)
                return a.containerNextPrefix < b.containerNextPrefix;
            return a.container() < b.container();
        }
        if (a.namePrefix != b.namePrefix)
            return a.namePrefix < b.namePrefix;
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

/// Whether every edge leads to the vertex itself or to one before it.
bool leads_only_back(Digraph const& graph)
{
    for (std::size_t vertex = 0; vertex < graph.size(); ++vertex)
        for (std::size_t const used : graph[vertex])
            if (used > vertex)
                return false;
    return true;
}

/// The map in the order of the positions. The entries are read out of their order, and copying a value
/// reads its count of owners: both are fetched ahead, or a large map would wait on a miss for each.
template <class Entries>
ValueMap in_order(Entries const& values, std::vector<std::size_t> const& order)
{
    ValueMap sorted;
    sorted.reserve(values.size());
    with_read_ahead(
        order,
        [&](std::size_t position) {
            __builtin_prefetch(&values.nth(position).first);
            __builtin_prefetch(&values.nth(position).second);
        },
        [&](std::size_t position) { values.nth(position).second.prefetch(); },
        [&](std::size_t position) {
            sorted.insert(values.nth(position).first, values.nth(position).second);
        });
    sorted.mark();
    return sorted;
}

/// Whether each path of `more` comes before every path of `values`.
bool comes_first(ValueMap const& more, ValueMap const& values)
{
    auto const byPath = [](auto const& a, auto const& b) { return a.first < b.first; };
    ValuePath const& last = std::max_element(more.begin(), more.end(), byPath)->first;
    // A path without a container comes before every path with one. Then only the entry of each path
    // is read, and not also the text of its container; the loop fetches both ahead.
    bool const lastHasContainer = !last.head().empty();
    constexpr std::size_t pathsAhead = 16;
    constexpr std::size_t textEntriesAhead = 8;
    for (std::size_t position = 0; position < values.size(); ++position) {
        fetch_ahead(values, position, pathsAhead,
                    [](auto const& entry) { __builtin_prefetch(&entry.first.head()); });
        if (lastHasContainer)
            fetch_ahead(values, position, textEntriesAhead,
                        [](auto const& entry) { entry.first.prefetchTextEntries(); });
        ValuePath const& path = values.nth(position).first;
        if ((lastHasContainer || path.head().empty()) && std::is_gteq(last <=> path))
            return false;
    }
    return true;
}

/// The order of a map in order with `more` appended, where each path of `more` comes before all of the
/// map and no value of the map names one of `more`. The whole sort would search from the new values
/// first, so what they lead to comes first, in the order that the components give it. That holds
/// everything that its values name, so no component lies partly in it, and the rest of the map stays as
/// it was: the search from its own roots would find what it found before, less what is taken.
std::vector<std::size_t> order_of_new_first(ValueMap const& values, ValueMap const& more)
{
    AppendedValues const all(values, more);
    ValueDependencies named(values, more);
    constexpr std::size_t unreached = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> reached(more.size());
    std::iota(reached.begin(), reached.end(), values.size());
    std::vector<std::size_t> indexOf(all.size(), unreached);
    for (std::size_t k = 0; k < reached.size(); ++k)
        indexOf[reached[k]] = k;
    Digraph uses;
    for (std::size_t k = 0; k < reached.size(); ++k) {
        uses.push_back(named(reached[k]));
        for (std::size_t const used : uses.back())
            if (indexOf[used] == unreached) {
                indexOf[used] = reached.size();
                reached.push_back(used);
            }
    }

    // Numbered by path, as the whole sort numbers them: the new values come first.
    std::vector<std::size_t> byPath(reached.size());
    std::iota(byPath.begin(), byPath.end(), 0);
    std::ranges::sort(byPath, [&](std::size_t a, std::size_t b) {
        return all.nth(reached[a]).first < all.nth(reached[b]).first;
    });
    std::vector<std::size_t> vertexOf(reached.size());
    for (std::size_t vertex = 0; vertex < byPath.size(); ++vertex)
        vertexOf[byPath[vertex]] = vertex;
    Digraph graph(reached.size());
    for (std::size_t vertex = 0; vertex < graph.size(); ++vertex) {
        for (std::size_t const used : uses[byPath[vertex]])
            graph[vertex].push_back(vertexOf[indexOf[used]]);
        std::ranges::sort(graph[vertex]);
    }

    std::vector<std::size_t> order;
    order.reserve(all.size());
    for (std::size_t const vertex : strong_components(graph).vertices)
        order.push_back(reached[byPath[vertex]]);
    for (std::size_t position = 0; position < values.size(); ++position)
        if (indexOf[position] == unreached)
            order.push_back(position);
    return order;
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
    // Many steps change nothing of a large map and sort it again: the mark says it is in order.
    auto const inOrder = [](ValueMap const& map) {
        map.mark();
        return map;
    };
    if (values.isMarked())
        return values;
    std::vector<std::size_t> const positions = positions_by_path(values);
    Digraph graph = dependency_sets(values);
    // In the order of the paths, with each value naming only values before it, the map is already
    // in the depth-first postorder that the components give, and nothing would move.
    if (std::ranges::is_sorted(positions) && leads_only_back(graph))
        return inOrder(values);
    std::vector<std::size_t> order = strong_components(renumbered(std::move(graph), positions)).vertices;
    for (std::size_t& vertex : order)
        vertex = positions[vertex];
    if (std::ranges::is_sorted(order))
        return inOrder(values);

    return in_order(values, order);
}

ValueMap SortValues::operator()(ValueMap const& values, ValueMap const& before) const
{
    if (!before.isMarked())
        return (*this)(values);
    values.mark();
    return values;
}

ValueMap SortValues::appended(ValueMap values, ValueMap const& more) const
{
    // Paths that all come before those of the map are none of them in it already.
    if (values.isMarked() && !more.empty() && comes_first(more, values))
        return in_order(AppendedValues(values, more), order_of_new_first(values, more));
    values.append(more);
    return (*this)(values);
}

} // namespace mf::core
