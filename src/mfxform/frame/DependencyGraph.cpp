#include "mfxform/frame/DependencyGraph.hpp"

#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {
namespace {

Expression const* defining_expression(Value const& value)
{
    if (Variable const* variable = value.asVariable())
        return &variable->initial_value();
    return value.is<Delayed>() ? &value.get<Delayed>().hist() : value.definition();
}

constexpr KindSet dependencies = only(Kind::Reference, Kind::Dot);

/// The positions that expressions name, each list in no particular order and with repeats.
class NamedPositions {
public:
    explicit NamedPositions(ValueMap const& values) : mValues(values) {}

    void operator()(Expression const& e, std::vector<std::size_t>& named)
    {
        if (!e.contains(dependencies))
            return;
        if (e.is(dependencies))
            if (auto const found = mValues.position(used_path(e).local()))
                named.push_back(*found);
        if (e.operands().empty())
            return;
        if (!e.isShared())
            return operands(e, named);

        auto const [entry, isNew] = mShared.try_emplace(e);
        if (!isNew) {
            if (entry->second)
                named.insert(named.end(), entry->second->begin(), entry->second->end());
            else if (mWalked.insert(e).second)
                operands(e, named);
            else
                ++mSkipped;
            return;
        }
        std::size_t const skippedBefore = mSkipped;
        std::vector<std::size_t> below;
        operands(e, below);
        std::ranges::sort(below);
        below.erase(std::unique(below.begin(), below.end()), below.end());
        named.insert(named.end(), below.begin(), below.end());
        // mShared may have grown meanwhile, so the entry is looked up again.
        // A node skipped below, as searched already for this definition, is missing from the list, which
        // then holds for this definition only.
        if (below.size() <= mostKept && mSkipped == skippedBefore)
            mShared[e] = std::move(below);
        else
            mWalked.insert(e);
    }

    /// A longer list is not kept but searched again, once for each definition, as a walk would.
    void nextDefinition() { mWalked.clear(); }

private:
    /// Keeping longer lists for every shared node could take more memory than the graph.
    static constexpr std::size_t mostKept = 16;

    void operands(Expression const& e, std::vector<std::size_t>& named)
    {
        qvf::with_stack_room([&] {
            for (Expression const& operand : e.operands())
                (*this)(operand, named);
        });
    }

    ValueMap const& mValues;
    NodeMap<std::optional<std::vector<std::size_t>>> mShared;
    NodeSet mWalked;
    std::size_t mSkipped = 0;
};

} // namespace

Digraph dependency_sets(ValueMap const& values)
{
    NamedPositions named(values);
    Digraph graph(values.size());
    for (std::size_t position = 0; position < values.size(); ++position) {
        read_ahead(values, values.nth(position), dependencies, &values);
        Value const& value = values.nth(position).second;
        Expression const* definition = value.contains(dependencies) ? defining_expression(value) : nullptr;
        if (!definition)
            continue;
        named.nextDefinition();
        std::vector<std::size_t>& edges = graph[position];
        named(*definition, edges);
        std::ranges::sort(edges);
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }
    return graph;
}

Digraph dependency_graph(ValueMap const& values)
{
    Digraph graph(values.size());
    for (std::size_t position = 0; position < values.size(); ++position) {
        read_ahead(values, values.nth(position), dependencies, &values);
        Value const& value = values.nth(position).second;
        if (Expression const* definition =
                value.contains(dependencies) ? defining_expression(value) : nullptr)
            for_each_node(*definition, dependencies, [&](Expression const& use) {
                if (auto const found = values.position(used_path(use).local()))
                    graph[position].push_back(*found);
            });
    }
    return graph;
}

} // namespace mf::core
