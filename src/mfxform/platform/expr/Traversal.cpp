/*
 * Drives rules over expressions that share nodes. Rewriter and Walker pass over subtrees without a
 * handled kind, look up shared nodes in their memo, and call the rule, which continues downwards
 * through `operands` or the call operator. On the way down, InsideNode keeps the current origin
 * tag, which `origin` reports and which becomes part of the memo key where results depend on it.
 */
#include "mfxform/platform/expr/Traversal.hpp"

#include "mfxform/platform/foundation/ScopedValue.hpp"

#include <boost/container/small_vector.hpp>

namespace mf::core {
namespace detail {

/// While it lives, the traversal is below a node; if that is an origin tag, it is the current one.
class TraversalBase::InsideNode : qvf::ScopedValue<Expression const*> {
public:
    // Below any other node the enclosing origin tag stays in force.
    InsideNode(TraversalBase& traversal, Expression const& e)
        : ScopedValue(traversal.mOriginTag, e.is(TagKind::Origin) ? &e : traversal.mOriginTag)
    {
    }
};

std::size_t TraversalBase::PlaceHash::operator()(Place const& place) const
{
    return NodeHash{}(place.first) + 3 * NodeHash{}(place.second);
}

bool TraversalBase::SamePlace::operator()(Place const& a, Place const& b) const
{
    // Compares nodes by identity, so equal expressions built separately have separate entries.
    return a.first.isSameNode(b.first) && a.second.isSameNode(b.second);
}

OptionalOrigin TraversalBase::origin() const
{
    if (!mOriginTag)
        return std::nullopt;
    return mOriginTag->get<Tag>().data().get<Origin>();
}

TraversalBase::Place TraversalBase::placeOf(Expression const& e) const
{
    // What lies under an origin tag does not see the origins above it.
    bool const originMatters = mVisit == Visit::OncePerOrigin && mOriginTag && !e.is(TagKind::Origin);
    // Where the origin does not matter the node is paired with itself, so that all its uses share
    // one entry.
    return {e, originMatters ? *mOriginTag : e};
}

} // namespace detail

namespace {

/// A node with one owner is reached only as often as that owner, so it needs no entry of its own.
bool needs_memo(Expression const& e, Visit visit)
{
    if (visit == Visit::EveryOccurrence || (visit == Visit::OncePerLargeNode && e.isSmall()))
        return false;
    return e.isShared() && !e.operands().empty();
}

} // namespace

Expression Rewriter::operator()(Expression const& e)
{
    if (!e.contains(mHandled))
        return e;
    // A node that contains a per-occurrence kind must not come from the memo, or its occurrences
    // would share one result.
    if (!needs_memo(e, mVisit) || e.contains(mPerOccurrence))
        return apply(e);

    Place place = placeOf(e);
    if (auto const found = mResults.find(place); found != mResults.end())
        return found->second;
    Expression result = apply(e);
    // The rule may have added entries meanwhile, so the earlier search result is not reused.
    mResults.emplace(std::move(place), result);
    return result;
}

Expression Rewriter::apply(Expression const& e)
{
    if (!e.is(mHandled))
        return operands(e);
    return qvf::with_stack_room([&] { return mRule(e, *this); });
}

Expression Rewriter::operands(Expression const& e)
{
    InsideNode const inside(*this, e);
    return map_operands(e, *this);
}

void Walker::operator()(Expression const& e)
{
    // The node is recorded before its rule runs, and one without handled kinds leaves no entry.
    if (!e.contains(mHandled) || (needs_memo(e, mVisit) && !mVisited.insert(placeOf(e)).second))
        return;
    qvf::with_stack_room([&] { e.is(mHandled) ? mRule(e, *this) : operands(e); });
}

void Walker::operands(Expression const& e)
{
    InsideNode const inside(*this, e);
    for (Expression const& operand : e.operands())
        (*this)(operand);
}

void Walker::definition(ValuePath const& path, Expression const& e)
{
    // Entered before the walk, so a definition that leads back to itself ends here. The origin
    // counts only under OncePerOrigin.
    if (mEntered.insert({path, mVisit == Visit::OncePerOrigin ? origin() : std::nullopt}).second)
        (*this)(e);
}

void Walker::definitionAlone(ValuePath const& path, Expression const& e)
{
    // Clears the origin for both the entry and the walk.
    qvf::ScopedValue const outsideTags(mOriginTag, nullptr);
    definition(path, e);
}

void for_each_node(Expression const& root, KindSet kinds, FunctionRef<void(Expression const&)> visitor)
{
    walk(root, kinds, [&](Expression const& e, Walker& recurse) {
        visitor(e);
        recurse.operands(e);
    });
}

Expression map_operands(Expression const& e, FunctionRef<Expression(Expression const&)> map)
{
    if (e.operands().empty())
        return e;
    return qvf::with_stack_room([&] {
        boost::container::small_vector<Expression, 4> mapped;
        mapped.reserve(e.operands().size());
        for (Expression const& operand : e.operands())
            mapped.push_back(map(operand));
        return operands(e, std::span<Expression const>(mapped.data(), mapped.size()));
    });
}

} // namespace mf::core
