/*
 * Splits an event equation into its target and the value assigned to it. The value is rewritten by
 * withoutLast before the two sides' types are compared, so a forbidden instant is reported ahead
 * of a type mismatch.
 */
#include "mfxform/events/EventEquation.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"

namespace mf::core {

EventAssignment EventEquation::assignment(Expression const& equation)
{
    Expression const& difference = pop_tags(equation);
    if (!difference.is(op::Id::Minus))
        throw TopOperatorIsNotMinus();
    Expression const& left = difference.operand(0);
    Expression const& right = difference.operand(1);

    ValuePath const* target = pop_tags(left).asPath();
    if (!target)
        refuse("LossOfDataInEvent", reportable_origin(left));
    if (!pop_tags(right).is(Kind::Last))
        throw NeedLastProtection();

    Expression update = withoutLast(right);
    // A cache has the type of the Last that it stands for, so the side can be typed as it was.
    if (mTypes(right) != mTypes(*target))
        refuse("InconsistentSizesInEvent", top_origin(left));
    return {*target, top_origin(left), std::move(update)};
}

Expression EventEquation::withoutLast(Expression const& value)
{
    // The outermost Last is dropped and each one below it becomes a cache: Last(Last(y) + 1) turns
    // into cache(y) + 1. The outcome depends on this flag and not on the node alone, which is why
    // every occurrence is visited.
    bool insideLast = false;
    auto const rule = [&](Expression const& e, Rewriter& recurse) -> Expression {
        if (!e.is(Kind::Last))
            throw_message(xform_message("BadExpressionInEvent"), mNotes, {recurse.origin()});
        // Has to be read before the scoped value sets the flag for the operands.
        bool const isNested = insideLast;
        qvf::ScopedValue const inside(insideLast, true);
        Expression const previous = recurse(e.get<Last>().expression());
        return isNested ? mCacheFactory(Cache(previous, recurse.origin())) : previous;
    };
    return rewrite(value, only(Kind::Last, Kind::Edge, Kind::InitialEvent, Kind::Sample), rule,
                   Visit::EveryOccurrence);
}

void EventEquation::refuse(std::string_view id, OptionalOrigin const& place) const
{
    throw_message(xform_message(id), mNotes, {{xform_message("EventEquation"), place}});
}

} // namespace mf::core
