/*
 * Holds each event's content in a shared body, so that copies share one tree. Freeing and
 * comparing it recurse and so run under the stack guard, while iteration keeps its own stack. Note
 * lookup falls back to an empty text.
 */
#include "mfxform/platform/system/Records.hpp"

#include "mfxform/platform/foundation/StackGuard.hpp"

namespace mf::core {

struct Event::Body {
    Expression predicate;
    Vector<Equation> equations;
    Vector<Event> nestedEvents;
    std::optional<Event> elseEvent;

    bool operator==(Body const&) const = default;
};

Event::Event(Expression predicate, Vector<Equation> equations, Vector<Event> nestedEvents,
             std::optional<Event> const& elseEvent)
    : mBody(std::make_shared<Body>(
          Body{std::move(predicate), std::move(equations), std::move(nestedEvents), elseEvent}))
{
}

// An else chain is as deep as it is long.
Event::~Event()
{
    // Left to the member's own destructor, the body would be freed outside the guard.
    qvf::with_stack_room([this] { mBody.reset(); });
}

Expression const& Event::predicate() const
{
    return mBody->predicate;
}

Vector<Equation> const& Event::equations() const
{
    return mBody->equations;
}

Vector<Event> const& Event::nestedEvents() const
{
    return mBody->nestedEvents;
}

std::optional<Event> const& Event::elseEvent() const
{
    return mBody->elseEvent;
}

Event::Iterator& Event::Iterator::operator++()
{
    // Refers into the tree, not into mPending, so it survives the pop.
    Event const& current = **this;
    mPending.pop_back();
    // The last pushed is visited next: nested A, B and else E are stacked as E, B, A and come out
    // as A, B, E.
    if (current.elseEvent())
        mPending.push_back(&*current.elseEvent());
    for (std::size_t i = current.nestedEvents().size(); i-- > 0;)
        mPending.push_back(&current.nestedEvents()[i]);
    return *this;
}

bool operator==(Event const& a, Event const& b)
{
    return a.mBody == b.mBody || qvf::with_stack_room([&] { return *a.mBody == *b.mBody; });
}

qvf::ustring const& Notes::note(NoteNumber number) const
{
    // Static because the caller gets a reference to it.
    static qvf::ustring const none;
    auto const found = noteMap().find(number);
    return found == noteMap().end() ? none : found->second;
}

} // namespace mf::core
