#include "mfxform/platform/expr/FindExpressions.hpp"

#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"

namespace mf::core {

/// The state of one call from outside.
struct FindExpressions::Search {
    OptionalOrigin origin;

    /// For each node entered, whether it holds a match that takes its origin from outside the node. The
    /// other matches in it have nothing to add at a second use.
    NodeMap<bool> entered;

    /// Counts the matches that were given the current origin.
    std::size_t exposed = 0;

    /// Counts the matches, and the nodes passed over that may hold some.
    std::size_t hits = 0;

    void match(Origins& origins)
    {
        origins.insert(origin);
        ++exposed;
        ++hits;
    }
};

void FindExpressions::selector(Selector hook)
{
    mSelector = std::move(hook);
    mWithoutMatch.clear();
}

void FindExpressions::propagator(Propagator hook)
{
    mPropagator = std::move(hook);
    mWithoutMatch.clear();
}

void FindExpressions::recursor(Recursor hook)
{
    mRecursor = std::move(hook);
    mWithoutMatch.clear();
}

void FindExpressions::operator()(Expression const& e, Origins& origins) const
{
    if (mSearch)
        return visit(e, origins);
    Search search;
    qvf::ScopedValue const running(mSearch, &search);
    visit(e, origins);
}

void FindExpressions::visit(Expression const& e, Origins& origins) const
{
    if (!e.isShared())
        return inspect(e, origins);
    if (mWithoutMatch.contains(e))
        return;
    if (auto const [entry, isNew] = mSearch->entered.try_emplace(e, false); !isNew) {
        ++mSearch->hits;
        if (entry->second)
            mSearch->match(origins);
        return;
    }
    std::size_t const exposedBefore = mSearch->exposed;
    std::size_t const hitsBefore = mSearch->hits;
    inspect(e, origins);
    if (mSearch->hits == hitsBefore)
        mWithoutMatch.insert(e);
    else if (mSearch->exposed != exposedBefore)
        mSearch->entered[e] = true;
}

void FindExpressions::inspect(Expression const& e, Origins& origins) const
{
    OptionalOrigin& origin = mSearch->origin;
    qvf::ScopedValue const inside(origin, e.is(TagKind::Origin) ? e.get<Tag>().data().get<Origin>() : origin);
    std::optional<qvf::ScopedValue<std::size_t>> covered;
    if (e.is(TagKind::Origin))
        covered.emplace(mSearch->exposed, 0);
    if (mSelector && mSelector(e))
        mSearch->match(origins);

    qvf::with_stack_room([&] {
        // The copy of the definition makes it a shared node, which is what ends a cycle.
        if (mPropagator && e.is(valueUses) && used_path(e).isLocal())
            if (std::optional<Expression> const definition = mPropagator(used_path(e).local()))
                visit(*definition, origins);
        if (mRecursor)
            return mRecursor(*this, e, origins);
        for (Expression const& operand : e.operands())
            visit(operand, origins);
    });
}

} // namespace mf::core
