/*
 * Turns trees of events into one flat list of conditional updates, with a record per top-level
 * event that says which variables it assigns and when. TreeLowering descends through the branches,
 * reads each equation with EventEquation and folds the two branches of an event into Conditional
 * values on the way back up. PredicateLowering replaces event operators in the predicates by plain
 * conditions over new variables. FirstUpdates follows the descent and exposes variables assigned
 * twice at one instant. The new variables stay in their factories until incorporate puts them into
 * the value map.
 */
#include "mfxform/events/EventEquation.hpp"
#include "mfxform/events/detail/EventLowering.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"

namespace mf::core::events {
namespace {

/// Makes plain conditions of event predicates.
class PredicateLowering {
public:
    PredicateLowering(ValueMap const& values, Notes const& notes, bool plainEdgeCache)
        : mValues(values),
          mHoldsInstants(holding(only(Kind::Edge, Kind::InitialEvent, Kind::Sample, TagKind::EventPredicate),
                                 ValueLookup(values))),
          mCaches(SecondaryVariableFactory::build(values, "cache")),
          mInitialEvents(TracedSecondaryVariableFactory::build(values, "ie")),
          mSamples(SecondaryVariableFactory::build(values, "sample")),
          mNotes(notes),
          mPlainEdgeCache(plainEdgeCache)
    {
    }

    Expression lowerPredicate(Expression const& predicate) { return mRewriter(predicate); }
    // Empty unless some lowered predicate held an InitialEvent.
    std::optional<ValuePath> const& initialEvent() const { return mInitialEvent; }

    void incorporate(ValueMap& values) const
    {
        for (SecondaryVariableFactory const* factory : {&mCaches, &mInitialEvents, &mSamples})
            factory->incorporate(values);
    }

private:
    Expression lower(Expression const& e)
    {
        switch (e.id()) {
        // The condition is lowered first, so an Edge inside an Edge already has its plain form
        // when the outer one is built.
        case Kind::Edge: return edge(mRewriter(e.get<Edge>().expression()));
        case Kind::InitialEvent: return initialEventVariable();
        case Kind::Sample: return mSamples(SampleHit(e.get<Sample>().period(), e.get<Sample>().offset()));
        case Kind::Reference: return read(e);
        default: return mRewriter(e.operand(0)); // Last and NoEvent just go
        }
    }

    /// An event operator is lowered only where the predicate itself holds it. One that the predicate
    /// reaches through an intermediate would stay in the lowered condition as it was, with nothing to
    /// tell when it fires, so it is refused.
    Expression const& read(Expression const& reference) const
    {
        // A path that the map does not hold is passed through unchanged.
        Value const* value = mValues.find(reference.path());
        if (value && value->is<Intermediate>() && mHoldsInstants(value->get<Intermediate>().expression()))
            throw_message(xform_message("InstantaneousOperatorFound"), mNotes,
                          {value->get<Intermediate>().origin()});
        return reference;
    }

    /// A Join holds the condition as an impulse sees it, and as it was before the impulse.
    Expression edge(Expression const& condition)
    {
        // ImpulsiveForms::edge builds this pair with the impulsive condition in front and the
        // original one at the back.
        bool const isPair = condition.is(Kind::Join);
        Expression const& now = isPair ? condition.operands().front() : condition;
        Expression const& before = isPair ? condition.operands().back() : condition;
        // True only where the condition holds now and its cached value does not: going from false
        // to true gives true && !false, while staying true gives true && !true, which is false.
        return now && !Expression(mCaches(Cache(mPlainEdgeCache ? before : Tag(before, NoEvent{}))));
    }

    ValuePath initialEventVariable()
    {
        // All InitialEvent operators share one variable, made on first use, so its origin is that
        // of the first operator met.
        if (!mInitialEvent)
            mInitialEvent = mInitialEvents(DiscreteExplicit(Priority::High, logical_constant(true),
                                                            logical_constant(false), {},
                                                            event_variable_info(mRewriter.origin(), mNotes)));
        return *mInitialEvent;
    }

    ValueMap const& mValues;
    ExpressionPredicate mHoldsInstants;
    SecondaryVariableFactory mCaches;
    TracedSecondaryVariableFactory mInitialEvents;
    SecondaryVariableFactory mSamples;
    Notes const& mNotes;
    bool mPlainEdgeCache;
    std::optional<ValuePath> mInitialEvent;
    Rewriter mRewriter{
        only(Kind::Edge, Kind::Last, Kind::InitialEvent, Kind::Sample, TagKind::NoEvent, Kind::Reference),
        [this](Expression const& e, Rewriter&) { return lower(e); }, only(Kind::Edge, Kind::Sample)};
};

/// The variables that may be assigned at the same instant as the event in hand, each with the place of
/// its assignment. What an event adds is undone when the walk leaves it.
class FirstUpdates {
public:
    OptionalOrigin const* find(ValuePath const& variable) const
    {
        auto const found = mPlaces.find(variable);
        return found == mPlaces.end() ? nullptr : &found->second;
    }

    void add(ValuePath const& variable, OptionalOrigin const& place)
    {
        // A variable that is already present is not logged, so undoing an inner event cannot erase
        // an entry that an outer one made. With x logged before mark 1, adding x and y inside logs
        // only y, and undoTo(1) removes y and keeps x.
        if (mPlaces.emplace(variable, place).second)
            mLog.push_back(variable);
    }

    std::size_t mark() const { return mLog.size(); }

    void undoTo(std::size_t mark)
    {
        for (; mLog.size() > mark; mLog.pop_back())
            mPlaces.erase(mLog.back());
    }

private:
    HashMap<ValuePath, OptionalOrigin> mPlaces;
    std::vector<ValuePath> mLog;
};

struct LoweredTree {
    UpdateList updates;
    // Holds when some equation in the tree is carried out. The default suits an event without an
    // else branch, where nothing happens.
    Expression indicator = logical_constant(false);
};

/// A branch that does not assign a variable yields the variable itself.
UpdateList foldUpdateConditionals(Expression const& predicate, UpdateList const& then,
                                  UpdateList const& otherwise)
{
    UpdateList folded;
    // Walks the union of both branches. With x = 1 in the first and y = 2 in the second, the
    // result is x = Conditional(p, 1, x) and y = Conditional(p, y, 2).
    for (UpdateList const* branch : {&then, &otherwise})
        for (auto const& entry : *branch) {
            ValuePath const& variable = entry.first;
            auto const valueIn = [&](UpdateList const& list) {
                return list.contains(variable) ? list.at(variable).value : variable;
            };
            // A variable assigned in both branches is complete after the first pass, and keeps the
            // origins of the first branch.
            if (!folded.contains(variable))
                folded.insert(variable, {Conditional(predicate, valueIn(then), valueIn(otherwise)),
                                         entry.second.targetOrigin, entry.second.valueOrigin});
        }
    return folded;
}

class TreeLowering {
public:
    TreeLowering(ValueMap const& values, Notes const& notes, ExpressionType const& types, bool plainEdgeCache)
        : mValues(values),
          mNotes(notes),
          mPrevious(SecondaryVariableFactory::build(values, "pre")),
          mReader(types, mPrevious, notes),
          mPredicates(values, notes, plainEdgeCache)
    {
    }

    EventUpdates run(Vector<Event> const& events)
    {
        EventUpdates result;
        // Collisions between top-level events have thrown by the time the trees are returned, so
        // the appended lists share no variable.
        for (LoweredTree const& tree : lowerEventList(events, Instantaneity::CoInstantaneous)) {
            EventRecord& record = result.records.emplace_back(EventRecord{{}, tree.indicator});
            for (auto const& [variable, assignment] : tree.updates)
                record.variables.push_back(variable);
            result.updates.append(tree.updates);
        }
        result.initialEvent = mPredicates.initialEvent();
        return result;
    }

    void incorporate(ValueMap& values) const
    {
        mPredicates.incorporate(values);
        mPrevious.incorporate(values);
    }

private:
    /// The events of one list can fire together, so each collides with all before it.
    std::vector<LoweredTree> lowerEventList(Vector<Event> const& events, Instantaneity context)
    {
        std::vector<LoweredTree> trees;
        // lowerEvent takes back what it noted in FirstUpdates, so the folded updates of the
        // finished event are added here for its later siblings to collide with. This covers both
        // branches: if the first event assigns x only in its else branch, a second event that
        // assigns x is still refused.
        for (Event const& event : events)
            for (auto const& [variable, assignment] : trees.emplace_back(lowerEvent(event, context)).updates)
                mFirstUpdates.add(variable, assignment.valueOrigin);
        return trees;
    }

    LoweredTree lowerEvent(Event const& event, Instantaneity context)
    {
        return qvf::with_stack_room([&] {
            // The else branch runs under the complement of this, and both branches are limited
            // further by the context they stand in.
            Instantaneity const own = event_predicate_instantaneity(event.predicate(), mNotes);
            std::size_t const outside = mFirstUpdates.mark();
            LoweredTree const then = lowerBody(event, meet(context, own));
            // The two branches exclude each other, so the assignments of the first are forgotten
            // before the second is lowered. Both may assign x, but neither may assign what an
            // enclosing event or an earlier sibling assigns.
            mFirstUpdates.undoTo(outside);
            LoweredTree const otherwise = event.elseEvent()
                                              ? lowerEvent(*event.elseEvent(), meet(context, complement(own)))
                                              : LoweredTree();

            Expression const predicate = mPredicates.lowerPredicate(event.predicate());
            // The indicator follows the same choice as the values. An event with equations and no
            // else branch gets Conditional(p, true, false).
            return LoweredTree{foldUpdateConditionals(predicate, then.updates, otherwise.updates),
                               Conditional(predicate, then.indicator, otherwise.indicator)};
        });
    }

    /// What happens once the predicate holds: the event's own equations, and its nested events.
    LoweredTree lowerBody(Event const& event, Instantaneity instantaneity)
    {
        LoweredTree body;
        // Only assignments need an instant. An event that merely holds nested events may have a
        // predicate that stays true for a while, as the nested predicates can supply the instant.
        if (!event.equations().empty())
            require_instantaneous(instantaneity, event.predicate(), mNotes);
        // The event's own equations come before its nested events, so a nested event that assigns
        // the same variable is reported as the second place of the collision.
        for (Equation const& equation : event.equations())
            assign(mReader.assignment(equation.expression()), body.updates);

        Expressions nestedIndicators;
        for (LoweredTree const& nested : lowerEventList(event.nestedEvents(), instantaneity)) {
            body.updates.append(nested.updates);
            nestedIndicators.push_back(nested.indicator);
        }
        // The event's own equations are carried out whenever the body is reached, so the nested
        // indicators add nothing. Without equations, at least one nested event has to act. A body
        // with neither keeps the default false.
        if (!event.equations().empty())
            body.indicator = logical_constant(true);
        else if (!nestedIndicators.empty())
            body.indicator = Op(op::Id::Or, nestedIndicators);
        return body;
    }

    void assign(EventAssignment const& read, UpdateList& updates)
    {
        Assignment const assignment{read.updateExpression, read.targetOrigin,
                                    reportable_origin(read.updateExpression)};
        Value const& target = mValues.at(read.targetPath);
        if (!target.is<Discrete, DiscreteExplicit>())
            refuse_target(read.targetPath, assignment, mNotes);
        // Equations earlier in the same body are found here too, so the insertion below does not
        // meet a variable that the list already holds.
        if (OptionalOrigin const* first = mFirstUpdates.find(read.targetPath))
            throw_message(
                xform_message("VariableUpdateCollision", {make_string_from_reportable(read.targetPath)}),
                mNotes,
                {{xform_message("VariableDeclaration"), target.asVariable()->origin()},
                 {xform_message("CollisionFirst"), *first},
                 {xform_message("CollisionSecond"), assignment.valueOrigin}});
        mFirstUpdates.add(read.targetPath, assignment.valueOrigin);
        updates.insert(read.targetPath, assignment);
    }

    ValueMap const& mValues;
    Notes const& mNotes;
    // Receives the caches that mReader makes for nested Lasts. It is declared before mReader,
    // which keeps a reference to it.
    SecondaryVariableFactory mPrevious;
    EventEquation mReader;
    PredicateLowering mPredicates;
    FirstUpdates mFirstUpdates;
};

} // namespace

EventUpdates buildEventUpdates(ValueMap& values, Vector<Event> const& events, Notes const& notes,
                               ExpressionType const& types, bool plainEdgeCache)
{
    TreeLowering lowering(values, notes, types, plainEdgeCache);
    EventUpdates result = lowering.run(events);
    // Comes after the run because the lowering looks values up in this same map. If the run
    // throws, no new variable has been added. The returned updates can refer to the new variables,
    // so the map has to receive them before the result is used.
    lowering.incorporate(values);
    return result;
}

void refuse_target(ValuePath const& target, Assignment const& assignment, Notes const& notes)
{
    throw_message(
        xform_message("NonEventVariableUpdateInEventEquation", {make_string_from_reportable(target)}), notes,
        {{xform_message("VariableDeclaration"), assignment.targetOrigin},
         {xform_message("EventEquation"), assignment.valueOrigin}});
}

} // namespace mf::core::events
