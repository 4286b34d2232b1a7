/*
 * Judges at which moments an event predicate can be true, refuses predicates that nest event
 * operators, and rebuilds event trees with mapped predicates. A caller asks for the instantaneity
 * of a predicate, which checks the nesting before it classifies, and passes the answer on to the
 * function that throws unless it is Instantaneous. Nothing is kept between calls, since the memo
 * of a classification goes with its Classifier.
 */
#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core::events {
namespace {

constexpr KindSet instants = only(Kind::Edge, Kind::InitialEvent, Kind::Sample);
// Last may not be nested either, but it is no instant: its value holds over intervals, so the
// classifier does not count it among `instants`.
constexpr KindSet eventOperators = instants | only(Kind::Last, TagKind::EventPredicate);

lang::core::keyword::Id keyword_of(Expression const& eventOperator)
{
    using lang::core::keyword::Id;
    switch (eventOperator.id()) {
    case Kind::Edge: return Id::Edge;
    case Kind::Last: return Id::Last;
    case Kind::InitialEvent: return Id::InitialEvent;
    case Kind::Sample: return Id::Sample;
    default: return Id::EventPredicate;
    }
}

class Classifier {
public:
    Instantaneity operator()(Expression const& e)
    {
        return mMemo.ifShared(e, [&] { return classify(pop_tags(e)); });
    }

private:
    using enum Instantaneity;

    Instantaneity classify(Expression const& e)
    {
        if (e.is(instants))
            return Instantaneous;
        // False is never true, which "at isolated instants at most" covers; true is its
        // complement.
        if (Constant const* constant = e.asConstant(); constant && constant->is<bool>())
            return constant->get<bool>() ? CoInstantaneous : Instantaneous;
        if (e.is(op::Id::Not))
            return complement((*this)(e.operand(0)));
        // One instantaneous operand is enough: for Edge(a) && b > 0 the fold goes from
        // CoInstantaneous to Instantaneous and stays there. The start value is neutral for `meet`.
        if (e.is(op::Id::And))
            return fold(e, meet, CoInstantaneous);
        // Here one operand can spoil the rest: Edge(a) || b > 0 gives Indeterminate.
        if (e.is(op::Id::Or))
            return fold(e, join, Instantaneous);
        // Comparisons and plain variables end here, and so does a read of an intermediate, whose
        // definition is not looked up.
        if (!e.is(Kind::Conditional))
            return Indeterminate;
        Conditional const choice = e.get<Conditional>();
        Instantaneity const condition = (*this)(choice.condition());
        // Treats the choice as (c && a) || (!c && b). With an indeterminate c, an Edge for a and
        // false for b, both sides are Instantaneous, and so is the whole; with true for b the
        // second side is Indeterminate and wins the join.
        return join(meet(condition, (*this)(choice.thenValue())),
                    meet(complement(condition), (*this)(choice.elseValue())));
    }

    Instantaneity fold(Expression const& e, Instantaneity (*combine)(Instantaneity, Instantaneity),
                       Instantaneity result)
    {
        for (Expression const& operand : e.operands())
            result = combine(result, (*this)(operand));
        return result;
    }

    NodeMemo<Instantaneity> mMemo;
};

// The braces fix the order of evaluation: own predicate, nested events, else event. A mapping with
// side effects relies on it, so don't turn them into a call with parentheses.
Event map_predicates(Event const& event, FunctionRef<Expression(Expression const&)> mapping)
{
    return qvf::with_stack_room([&] {
        auto const& otherwise = event.elseEvent();
        return Event{mapping(event.predicate()), event.equations(),
                     events::map_predicates(event.nestedEvents(), mapping),
                     otherwise ? std::optional(map_predicates(*otherwise, mapping)) : std::nullopt};
    });
}

} // namespace

void check_event_predicate_nesting(Expression const& predicate, Notes const& notes,
                                   OptionalOrigin const& around)
{
    // The second walker starts at the operands of the operator found, so that this operator does
    // not count as nested in itself. Edge(a) && Edge(b) passes, Edge(Edge(a)) throws.
    walk(predicate, eventOperators, [&](Expression const& outer, Walker& outside) {
        Walker refuse(eventOperators, [&](Expression const& inner, Walker& inside) {
            OptionalOrigin const place = inside.origin()    ? inside.origin()
                                         : outside.origin() ? outside.origin()
                                                            : around;
            throw_message(xform_message("NestingInEventPredicate",
                                        {make_string_from_reportable(name(keyword_of(inner)))}),
                          notes, {place});
        });
        refuse.operands(outer);
    });
}

Instantaneity event_predicate_instantaneity(Expression const& predicate, Notes const& notes)
{
    // Classification stops at an Edge without looking below it, so a nested operator would
    // otherwise go unnoticed.
    check_event_predicate_nesting(predicate, notes);
    return Classifier()(predicate);
}

void require_instantaneous(Instantaneity instantaneity, Expression const& predicate, Notes const& notes)
{
    if (instantaneity != Instantaneity::Instantaneous)
        throw_message(xform_message("NonInstantaneousEventPredicate"), notes, {reportable_origin(predicate)});
}

Vector<Event> map_predicates(Vector<Event> const& events, FunctionRef<Expression(Expression const&)> mapping)
{
    Vector<Event> mapped;
    for (Event const& event : events)
        mapped.push_back(map_predicates(event, mapping));
    return mapped;
}

} // namespace mf::core::events
