/*
 * Moves the checks of Assertion nodes out of an expression into the caller's list and leaves each
 * node's value in its place. One rewriter strips the expression itself and also the predicates and
 * guards that go into the asserts, so no nested Assertion survives there. Separately,
 * `scalarize_assert` reduces array predicates to scalar ones.
 */
#include "mfxform/platform/expr/LowerAssertion.hpp"

#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/expr/detail/Guards.hpp"

namespace mf::core {
namespace {

Expression without_assertion(Expression const& e, Rewriter& recurse)
{
    // Recurses into the value, since it may hold further Assertions.
    return recurse(e.get<Assertion>().expression());
}

Expression all_hold(Expression const& predicate)
{
    // Goes below the tags before reducing, so that they stay on top of the scalar result.
    return predicate.is(Kind::Tag) ? map_operands(predicate, all_hold)
                                   : reduced_to_scalar(accum::Id::All, predicate);
}

/// A guard for the predicate of an Assertion whose value has this guard.
Guard guard_for(Expression const& predicate, Guard const& guard, ExpressionType const* types)
{
    // A guard is kept if it has one element or the predicate's size, and also if no types are at
    // hand to compare.
    if (!guard || !types || (*types)(*guard).numElements() == 1 ||
        (*types)(*guard).size() == (*types)(predicate).size())
        return guard;
    // For a scalar predicate, the guard [false, true, false] becomes true: the check applies as
    // soon as one element of the value is used.
    return reduced_to_scalar(accum::Id::Any, *guard);
}

} // namespace

// Keeps a pointer to `asserts`, so the list must outlive this object.
LowerAssertion::LowerAssertion(Vector<Assert>& asserts, std::optional<ExpressionType> types)
    : mAsserts(&asserts),
      mTypes(std::move(types)),
      mRemove(std::make_shared<Rewriter>(Kind::Assertion, without_assertion))
{
}

Expression LowerAssertion::operator()(Expression const& e) const
{
    if (!e.contains(Kind::Assertion))
        return e;
    Rewriter& remove = *mRemove;
    GuardRules const rules{.wanted = Kind::Assertion, .types = mTypes ? &*mTypes : nullptr};
    for (GuardedNode const& found : guarded_nodes(e, rules)) {
        // A guard is itself a part of the expression and may contain Assertions, which must not
        // reach the new assert.
        Guard const guard = found.guard ? Guard(remove(*found.guard)) : std::nullopt;
        for (Assert const& check : found.node.get<Assertion>().asserts()) {
            Expression const predicate = lifted(remove(check.pred()), found);
            mAsserts->push_back(check.withPred(guarded(predicate, guard_for(predicate, guard, rules.types))));
        }
    }
    return remove(e);
}

Assert scalarize_assert(Assert const& check, ExpressionType const& types)
{
    if (types(check.pred()).isScalar())
        return check;
    Expression const scalar = all_hold(check.pred());

    // A stack behind a guard is now out of sight.
    std::optional<OriginStack> const stack = origin_stack(check.pred());
    // The stack is put back only if the reduced predicate no longer shows one, which avoids
    // tagging it twice.
    return check.withPred(stack && !origin_stack(scalar) ? Tag(scalar, *stack) : scalar);
}

Vector<Assert> scalarize_assert(Vector<Assert> const& asserts, ExpressionType const& types)
{
    Vector<Assert> scalarized;
    for (Assert const& check : asserts)
        scalarized.push_back(scalarize_assert(check, types));
    return scalarized;
}

} // namespace mf::core
