/*
 * Finds the wanted nodes of an expression whose nodes may be shared, and the condition under which
 * each one counts. A first walk lists nodes with operands before their users; a second goes
 * through that list backwards, so all users of a node have passed down their guards and exemptions
 * before the node's own guard is formed. Nodes that are not wanted but lead to wanted ones stay in
 * the list until the end, since guards travel through them.
 */
#include "mfxform/platform/expr/detail/Guards.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

#include <algorithm>

namespace mf::core {
namespace {

Expression negation(Expression const& condition)
{
    // Strips an existing Not instead of stacking a second one, so the negation of !c is c.
    return condition.is(op::Id::Not) ? condition.operand(0) : !condition;
}

Expression both(Guard const& guard, Expression const& condition)
{
    return guard ? *guard && condition : condition;
}

bool is_elementwise(Expression const& e)
{
    // In a matrix product one element of the result draws on many of an operand, so a guard cannot
    // be matched to it element by element.
    return !e.is(op::Id::MatrixProduct) && e.is(only(Kind::Op, Kind::Tag, Kind::Conversion, Kind::Conditional,
                                                     Kind::ArrayConditional, Kind::Assertion));
}

class GuardFinder {
public:
    explicit GuardFinder(GuardRules const& rules) : mRules(rules) {}

    std::vector<GuardedNode> run(Expression const& root)
    {
        list(root, std::nullopt);
        // Without any of these no guard or exemption can arise, and the defaults set by `list`
        // already hold.
        if (root.contains(only(Kind::Conditional, Kind::ArrayConditional, TagKind::NoImplicitAsserts)) ||
            mRules.shortCircuit)
            propagateGuards();
        // Only now, because `mPositions` holds indices into the full list.
        std::erase_if(mNodes, [&](GuardedNode const& entry) { return !entry.node.is(mRules.wanted); });
        return std::move(mNodes);
    }

private:
    /// The ways by which a node is reached.
    struct Ways {
        bool always = false;
        Expressions guards;
        bool allExempt = true;
    };

    void list(Expression const& e, OptionalOrigin origin)
    {
        // A node met again keeps its first entry, and with it the origin of its first occurrence.
        if (!e.contains(mRules.wanted) || e.is(mRules.skipped) || mPositions.contains(e))
            return;
        if (e.is(TagKind::Origin))
            origin = top_origin(e);
        for (Expression const& operand : e.operands())
            qvf::with_stack_room([&] { list(operand, origin); });
        mPositions.emplace(e, mNodes.size());
        mNodes.push_back({e, std::nullopt, origin});
    }

    /// Backwards through the list, every user of a node comes before it.
    void propagateGuards()
    {
        mWays.resize(mNodes.size());
        for (std::size_t i = mNodes.size(); i-- > 0;) {
            auto const& [always, guards, allExempt] = mWays[i];
            // The root comes last and has no user, so its `allExempt` was never tested and must
            // not count.
            mNodes[i].isExempt = allExempt && i + 1 < mNodes.size();
            // A node x shared by c ? x : 0 and d ? x : 1 gets the guard c || d.
            if (!always && !guards.empty())
                mNodes[i].guard = guards.size() == 1 ? guards[0] : Op(op::Id::Or, guards);
            passDown(mNodes[i]);
        }
    }

    void passDown(GuardedNode const& user)
    {
        Expression const& e = user.node;
        Guard guard = user.guard;
        if (e.is(only(Kind::Conditional, Kind::ArrayConditional))) {
            auto const where = [&](Expression const& condition) {
                // With c = [true, false] of unknown shape, any(c) and any(!c) both hold, so both
                // branches count.
                bool const shapeIsUnknown = e.is(Kind::ArrayConditional) && !mRules.types;
                return both(guard, shapeIsUnknown ? reduced_to_scalar(accum::Id::Any, condition) : condition);
            };
            // The condition is about to be used in guards outside its own place, so it takes the
            // node's exemption along.
            Expression const condition = lifted(e.operand(0), user);
            reach(user, e.operand(0), guard);
            reach(user, e.operand(1), where(condition));
            reach(user, e.operand(2), where(negation(condition)));
            return;
        }
        for (Expression const& operand : e.operands()) {
            reach(user, operand, guard);
            // Under a guard g, the operands of a && b && c get g, g && a and g && a && b; for Or
            // the earlier operands enter negated.
            if (mRules.shortCircuit && (e.is(op::Id::And) || e.is(op::Id::Or)))
                guard = both(guard, e.is(op::Id::And) ? operand : negation(operand));
        }
    }

    void reach(GuardedNode const& user, Expression const& operand, Guard const& guard)
    {
        auto const position = mPositions.find(operand);
        if (position == mPositions.end())
            return;
        auto& [always, guards, allExempt] = mWays[position->second];
        // Has to come before the early return, because a way without a guard can still end the
        // exemption.
        allExempt = allExempt && (user.isExempt || user.node.is(TagKind::NoImplicitAsserts));
        always = always || !guard;
        // One unguarded way makes all guards irrelevant. Comparing with the last guard catches a
        // user that names the operand twice, as x * x does.
        if (always || (!guards.empty() && guards.back().isSameNode(*guard)))
            return;
        guards.push_back(fits(*guard, user.node, operand) ? *guard
                                                          : reduced_to_scalar(accum::Id::Any, *guard));
    }

    /// Whether each element of the guard still speaks of one element of the operand, or of all.
    bool fits(Expression const& guard, Expression const& user, Expression const& operand) const
    {
        if (!mRules.types)
            return true;
        ExpressionType const& types = *mRules.types;
        Type const guardType = types(guard);
        // What is kept has one element or the operand's size, so the guards of several users can
        // be joined by Or. A guard of three elements over an operand that is summed up is reduced
        // by Any instead.
        return guardType.numElements() == 1 ||
               (is_elementwise(user) && types(operand).size() == guardType.size());
    }

    GuardRules const& mRules;
    std::vector<GuardedNode> mNodes;
    NodeMap<std::size_t> mPositions;
    std::vector<Ways> mWays;
};

} // namespace

std::vector<GuardedNode> guarded_nodes(Expression const& root, GuardRules const& rules)
{
    return GuardFinder(rules).run(root);
}

Expression lifted(Expression const& part, GuardedNode const& from)
{
    return from.isExempt ? Tag(part, NoImplicitAsserts()) : part;
}

Expression guarded(Expression const& predicate, Guard const& guard)
{
    // Where the guard does not hold, the disjunction is true whatever the predicate says. A guard
    // !c gives c || predicate.
    return guard ? with_origin(negation(*guard) || predicate, top_origin(predicate)) : predicate;
}

Expression reduced_to_scalar(accum::Id reduction, Expression const& condition)
{
    return scalar_index_of(Accum(reduction, condition), 0);
}

} // namespace mf::core
