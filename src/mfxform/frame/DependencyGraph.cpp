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

} // namespace

namespace detail {

/// The positions that expressions name, each list in no particular order and with repeats.
class NamedPositions {
public:
    explicit NamedPositions(AppendedValues const& values) : mValues(values) {}

    void operator()(Expression const& e, std::vector<std::size_t>& named)
    {
        collect(e, named);
        lookUp(0, named);
    }

    /// A longer list is not kept but searched again, once for each definition, as a walk would.
    void nextDefinition() { mWalked.clear(); }

private:
    /// Keeping longer lists for every shared node could take more memory than the graph.
    static constexpr std::size_t mostKept = 16;

    /// The paths that the walk meets wait in `mPending` until the list that they belong to is complete.
    void collect(Expression const& e, std::vector<std::size_t>& named)
    {
        if (!e.contains(dependencies))
            return;
        if (e.is(dependencies))
            mPending.push_back(used_path(e).local());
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
        std::size_t const pendingBefore = mPending.size();
        std::vector<std::size_t> below;
        operands(e, below);
        lookUp(pendingBefore, below);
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

    void operands(Expression const& e, std::vector<std::size_t>& named)
    {
        qvf::with_stack_room([&] {
            for (Expression const& operand : e.operands())
                collect(operand, named);
        });
    }

    /// Adds the positions of the pending paths from `from` on. The look-ups follow one another in a
    /// short loop, not between the steps of a walk, so that the processor overlaps their misses.
    void lookUp(std::size_t from, std::vector<std::size_t>& named)
    {
        for (std::size_t k = from; k < mPending.size(); ++k)
            if (auto const found = mValues.position(mPending[k]))
                named.push_back(*found);
        mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(from), mPending.end());
    }

    AppendedValues const& mValues;
    std::vector<ValuePath> mPending;
    NodeMap<std::optional<std::vector<std::size_t>>> mShared;
    NodeSet mWalked;
    std::size_t mSkipped = 0;
};

} // namespace detail

ValueDependencies::ValueDependencies(ValueMap values, ValueMap more)
    : mValues(std::move(values)),
      mMore(std::move(more)),
      mAll(mValues, mMore),
      mNamed(std::make_unique<detail::NamedPositions>(mAll))
{
}

ValueDependencies::~ValueDependencies() = default;

std::vector<std::size_t> ValueDependencies::operator()(std::size_t position)
{
    std::vector<std::size_t> edges;
    Value const& value = mAll.nth(position).second;
    Expression const* definition = value.contains(dependencies) ? defining_expression(value) : nullptr;
    if (!definition)
        return edges;
    mNamed->nextDefinition();
    (*mNamed)(*definition, edges);
    std::ranges::sort(edges);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

Digraph dependency_sets(ValueMap const& values)
{
    ValueDependencies named(values);
    Digraph graph(values.size());
    for (std::size_t position = 0; position < values.size(); ++position) {
        read_ahead(values, values.nth(position), dependencies, &values);
        graph[position] = named(position);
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
