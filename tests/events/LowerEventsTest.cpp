/*
 * Checks how events, and event operators inside equations, intermediates and observables, become
 * discrete updates whose edges are found with caches. Fixed models compare the printed result, and
 * malformed events compare the failure's id, arguments and causes. Random event trees are run step
 * by step in two ways: `interpret` follows the tree directly, while the lowered system advances
 * through its caches and update expressions, and both must agree after each step. The last tests
 * switch on inner loop mode, where a first pass keeps the events and a second one, run on its
 * output, removes them.
 */
#include "mfxform/events/LowerEvents.hpp"

#include "checks/Refusal.hpp"
#include "mfxform/asserts/IntroduceAsserts.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/Random.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

System lowered(Model const& m)
{
    return LowerEvents{noProvider}(m.system());
}

// The lowering is what makes a plain discrete variable a DiscreteExplicit, so this takes the
// lowered system, not the model's own.
Expression update_of(System const& system, char const* name)
{
    return system.values().at(path(name)).get<DiscreteExplicit>().update();
}

// Builds the shape that an event equation must have: a minus at the top and the new value inside
// Last. The lowering refuses other shapes with TopOperatorIsNotMinus or NeedLastProtection.
Expression assign(Expression const& target, Expression const& value)
{
    return target - Last(value);
}

TEST(LowerEvents, AThermostatBecomesTwoCachesAndOneUpdate)
{
    Model m;
    Expression const t = m.variable("T");
    Expression const d = m.discrete("d", 1);
    m.event(when(Edge(gt(t, 22)), {assign(d, 0)}, {}, when(Edge(lt(t, 18)), {assign(d, 1)})));

    System const out = lowered(m);

    // A cache holds its expression's value from the step before, so `T > 22 && !cache1` is true
    // only in the step in which T passes 22. When T goes from 21 to 23, cache1 is still false and
    // d becomes 0. If T stays at 23, cache1 is true, the else branch is false as well, and d keeps
    // its value. The else branch is numbered first.
    EXPECT_THAT(text(out.values()),
                ElementsAre("T = Continuous(0)", "cache0 = Cache(T < 18)", "cache1 = Cache(T > 22)",
                            "d = DiscreteExplicit(1, T > 22 && !cache1 ? 0 : T < 18 && !cache0 ? 1 : d)"));
    EXPECT_THAT(out.events(), IsEmpty());
}

TEST(LowerEvents, GivesEachOperatorItsVariable)
{
    Model m;
    Origin const block = m.origin("Plant/Counter");
    Expression const x = m.variable("x");
    Expression const d = m.discrete("d");
    Expression const count = Update(Function({path("n")}, ref("n") + 1), 5, Sample(0.5, 0));
    // The same expression appears twice, once under a tag, and each use gets a sample and an
    // update of its own.
    m.equation(x - Tag(count, block) - count);
    // The marked comparison fires when x > 0 becomes true, and also in the first step if it holds
    // there, which is the `ie0 && x > 0` part. One Last is the protection that `assign` adds and
    // disappears. The two that remain become a chain of caches, so pre1 is x from two steps back.
    m.event(when(Tag(Tag(gt(x, 0), NoEvent{}), EventPredicateMark{}) || InitialEvent(),
                 {assign(d, Last(Expression(Last(x))))}));

    System const out = lowered(m);

    EXPECT_THAT(text(out.equations()), ElementsAre("x - update0 - update1"));
    EXPECT_THAT(
        text(out.values()),
        UnorderedElementsAre("x = Continuous(0)", "cache0 = Cache(x > 0)",
                             "ie0 = DiscreteExplicit(true, false)", "pre0 = Cache(x)", "pre1 = Cache(pre0)",
                             "d = DiscreteExplicit(0, x > 0 && !cache0 || ie0 && x > 0 || ie0 ? pre1 : d)",
                             "sample0 = SampleHit(0.5, 0)", "sample1 = SampleHit(0.5, 0)",
                             "update0 = DiscreteExplicit(5, sample0 ? update0 + 1 : update0)",
                             "update1 = DiscreteExplicit(5, sample1 ? update1 + 1 : update1)"));
    // The origin comes from the tag around the first use, with the slash of the block's path
    // turned into a dot.
    EXPECT_EQ(out.values().at(path("update0")).asVariable()->info(),
              TransformInfo(TransformType::LowerEvents, ContainerPath("Plant.Counter"), block.object(), {},
                            {}, {}, true));
}

TEST(LowerEvents, LowersAnUpdateInAnObservableAfterAllOthers)
{
    // Numbered last, so that an observable that holds an update renumbers none of the others.
    Model m;
    Expression const t = m.variable("T");
    auto const counter = [](Expression const& predicate) {
        return Update(Function({path("n")}, ref("n") + 1), 0, predicate);
    };
    // Added first, yet its update must get the highest number, after those of the equation and the
    // intermediate.
    m.observable("count", counter(Edge(gt(t, 22))));
    m.equation(t - counter(Sample(1, 0)));
    m.intermediate("w", counter(Edge(lt(t, 18))));

    System const out = lowered(m);

    EXPECT_EQ(text(out.observables().at(path("count")).expression()), "update2");
    EXPECT_THAT(text(out.equations()), ElementsAre("T - update0"));
    EXPECT_EQ(text(out.values().at(path("w"))), "Intermediate(update1)");
    EXPECT_THAT(text(update_of(out, "update2")), testing::StartsWith("T > 22 && !cache"));
}

TEST(LowerEvents, KeepsWhatIsExemptFromDomainChecksExempt)
{
    Model m;
    Expression const x = m.variable("x");
    Expression const d = m.discrete("d");
    // The sqrt and log calls below would each call for a domain check without this tag. The
    // offsets 3, 7 and 11 keep the arguments apart, so that the places do not share one
    // subexpression.
    auto const exempt = [](Expression const& e) { return Tag(e, NoImplicitAsserts()); };
    Expression const count = Update(Function({path("n")}, log(ref("n"))), sqrt(x), Edge(gt(sqrt(x), 1)));
    m.equation(m.variable("y") - exempt(count));
    m.event(when(exempt(Edge(gt(sqrt(x - 3), 1))), {exempt(assign(d, log(x - 7)))}));
    // Used under the tag once, this intermediate is exempt at every use, and so is the update it holds.
    Expression const far = m.intermediate(
        "far", Update(Function({path("n")}, log(ref("n") - 11)), sqrt(x - 11), Edge(gt(sqrt(x - 11), 1))));
    m.equation(m.variable("z") - exempt(far));
    m.equation(m.variable("z2") - far);

    System const out = lowered(m);

    EXPECT_THAT(out.events(), IsEmpty());
    // Shows that the log is still there, so the empty list of asserts below does not come from the
    // expression having vanished.
    EXPECT_THAT(text(update_of(out, "update0")), HasSubstr("log(update0)"));
    EXPECT_THAT(IntroduceAsserts{noProvider}(out).asserts(), IsEmpty());
    EXPECT_THAT(IntroduceAsserts{noProvider}(m.system()).asserts(), IsEmpty());
}

TEST(LowerEvents, PointsAtWhatIsWrongWithAnEvent)
{
    Model m;
    auto const at = [&](char const* note, Expression const& e) { return Tag(e, m.origin(note)); };
    Expression const x = m.variable("x");
    Expression const given = m.add("given", DiscreteExplicit(Priority::High, 0, 1));
    // Variables declared from here on carry this origin. That is why the causes for d name
    // Declared, while those for `given`, declared before it, name no place.
    m.block("Declared");
    Expression const d = m.discrete("d");
    Expression const up = Edge(gt(x, 22));
    Event const first = when(up, {assign(d, at("First", 0))});
    Event const second = when(Edge(lt(x, 18)), {assign(d, at("Second", 1))});
    Strings const collision{"VariableDeclaration() at Declared", "CollisionFirst() at First",
                            "CollisionSecond() at Second"};

    // An empty id means that the events must be accepted. Two assignments to d collide when both
    // can happen in one step, also from a nested else branch or from the else branch of another
    // event. An Or is instantaneous only if all its operands are, whereas for an And one is
    // enough. The else branch of `!up` runs only when `up` fires, so a plain comparison is allowed
    // there.
    struct Case {
        Vector<Event> events;
        char const* id;
        Strings arguments;
        Strings causes;
    } const cases[] = {
        {{first, second}, "VariableUpdateCollision", {"d"}, collision},
        {{when(up, {assign(d, at("First", 0))}, {when(up, {}, {}, second)})},
         "VariableUpdateCollision",
         {"d"},
         collision},
        {{when(up, {}, {}, first), second}, "VariableUpdateCollision", {"d"}, collision},
        {{when(at("P", up || gt(x, 0)), {assign(d, 1)})}, "NonInstantaneousEventPredicate", {}, {"at P"}},
        {{when(Op(op::Id::Or, {up, up, gt(x, 0)}), {assign(d, 1)})},
         "NonInstantaneousEventPredicate",
         {},
         {""}},
        {{when(up || at("Outer", Edge(up)), {})}, "NestingInEventPredicate", {"edge"}, {"at Outer"}},
        {{when(at("Outer", Tag(at("Inner", InitialEvent()), EventPredicateMark{})), {})},
         "NestingInEventPredicate",
         {"initial_event"},
         {"at Inner"}},
        {{when(up, {assign(at("L", x), at("R", 1))})},
         "NonEventVariableUpdateInEventEquation",
         {"x"},
         {"VariableDeclaration() at L", "EventEquation() at R"}},
        {{when(up, {assign(given, 1)})},
         "NonEventVariableUpdateInEventEquation",
         {"given"},
         {"VariableDeclaration()", "EventEquation()"}},
        {{when(up, {assign(scalar_index_of(at("L", d), 0), 1)})},
         "LossOfDataInEvent",
         {},
         {"EventEquation() at L"}},
        {{when(up, {assign(d, at("R", Conditional(up, 1, 2)))})}, "BadExpressionInEvent", {}, {"at R"}},
        {{when(up, {assign(at("L", d), zeros(2))})},
         "InconsistentSizesInEvent",
         {},
         {"EventEquation() at L"}},
        {{when(up, {d + Last(1)})}, "TopOperatorIsNotMinus", {}, {}},
        {{when(up, {d - 1})}, "NeedLastProtection", {}, {}},
        // These are in order.
        {{when(up, {}, {when(gt(x, 0), {assign(d, 1)})})}, "", {}, {}},
        {{when(!up, {}, {}, when(gt(x, 0), {assign(d, 1)}))}, "", {}, {}},
        {{when(Op(op::Id::And,
                  {gt(x, 0), gt(x, 1), Conditional(up, logical_constant(true), logical_constant(false))}),
               {assign(d, 1)})},
         "",
         {},
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(text(c.events.back()));
        Failure const failure = failure_of([&] { LowerEvents{noProvider}(m.system().withEvents(c.events)); });
        EXPECT_EQ(failure.id, c.id);
        EXPECT_EQ(failure.arguments, c.arguments);
        EXPECT_EQ(failure.causes, c.causes);
    }

    // With the second argument true the pass expects variables that a first pass has already
    // converted, so d in its declared form is refused.
    EXPECT_EQ(failure_of([&] {
                  LowerEvents{noProvider, true}(m.system().withEvents({first}));
              }).id,
              "NonEventVariableUpdateInEventEquation");
    // The faulty equation stays in the model. When the logical variable joins it below, the
    // failure changes to LogicalEventVariable, so that check has to come before the one on
    // predicates.
    m.equation(Update(Function({path("n")}, 1), 0, gt(x, 0)));
    EXPECT_EQ(failure_of([&] { lowered(m); }).id, "NonInstantaneousEventPredicate");
    m.discrete("flag", logical_constant(false));
    Failure const logical = failure_of([&] { lowered(m); });
    EXPECT_EQ(logical.id, "LogicalEventVariable");
    EXPECT_THAT(logical.arguments, ElementsAre("flag", "logical"));
    EXPECT_THAT(logical.causes, ElementsAre("VariableDeclaration() at Declared"));
}

TEST(LowerEvents, RefusesAPredicateThatReachesItsEventOperatorOnlyThroughAnIntermediate)
{
    // A predicate's reads are not followed into their definitions: whether it fires at instants only is
    // judged from the predicate itself, and a read may hold over intervals.
    Model m;
    Expression const x = m.variable("x");
    Expression const d = m.discrete("d");
    Expression const hot = m.add("hot", Intermediate(Edge(gt(x, 22)), m.origin("Hot")));
    Expression const warm = m.intermediate("warm", gt(x, 18));
    // Only a host that skips CheckBasic hands over a definition that comes round to itself.
    Expression const a = m.intermediate("a", Edge(gt(Conditional(ref("b"), x, -x), 0)));
    m.intermediate("b", !a);

    // Building this list also adds intermediates to m, and the systems are made only afterwards,
    // so each case runs with all of them present.
    std::pair<Expression, char const*> const cases[] = {
        {hot, "NonInstantaneousEventPredicate; at P"},
        {m.intermediate("ticks", Sample(1, 0)), "NonInstantaneousEventPredicate; at P"},
        {m.intermediate("starts", InitialEvent()), "NonInstantaneousEventPredicate; at P"},
        {m.intermediate("marked", Tag(warm, EventPredicateMark{})), "NonInstantaneousEventPredicate; at P"},
        {hot || InitialEvent(), "NonInstantaneousEventPredicate; at P"},
        {a, "NonInstantaneousEventPredicate; at P"},
        {Edge(warm), "passes"},
        // Instantaneous by itself, but the edge in the intermediate would stay unlowered.
        {hot && Edge(gt(x, 0)), "InstantaneousOperatorFound; at Hot"},
        {Edge(hot), "InstantaneousOperatorFound; at Hot"},
        {m.add("marks", Intermediate(Tag(warm, EventPredicateMark{}), m.origin("Marks"))) && Edge(gt(x, 0)),
         "InstantaneousOperatorFound; at Marks"},
    };
    Origin const place = m.origin("P");
    for (auto const& [predicate, expected] : cases) {
        SCOPED_TRACE(text(predicate));
        Expression const placed = Tag(predicate, place);
        Expression const counter = Update(Function({path("n")}, ref("n") + 1), 0, placed);
        // Each predicate is tried on an event and on an Update operator, and both must give the
        // same verdict.
        for (System const& system : {m.system().withEvents({when(placed, {assign(d, 1)})}),
                                     m.system().withEquations({Equation(x - counter)})})
            EXPECT_EQ(summary(failure_of([&] { LowerEvents{noProvider}(system); })), expected);
    }

    // An event without equations is not asked to fire at instants, but its predicate is lowered too.
    Event const nested = when(hot, {}, {when(Edge(lt(x, 18)), {assign(d, 1)})});
    EXPECT_EQ(summary(failure_of([&] { LowerEvents{noProvider}(m.system().withEvents({nested})); })),
              "InstantaneousOperatorFound; at Hot");
}

/// Random event trees without collisions, over two inputs and a few discrete variables.
class RandomEvents {
public:
    explicit RandomEvents(std::uint64_t seed) : mRandom(seed), mInputs{model.input("u"), model.input("w")}
    {
        for (int i = 0; i < 6; ++i)
            mVariables.push_back(model.discrete("d" + std::to_string(i), i));
        // Both trees draw from this one list, so what the first assigns is no longer there for the
        // second, and the two cannot collide.
        Expressions free = mVariables;
        for (int i = 0; i < 2; ++i)
            model.event(tree(free, 3, false));
    }

    // Must stay declared ahead of mInputs, whose initialiser adds the inputs to it.
    Model model;

private:
    Expression condition() { return gt(mRandom.pick(mInputs), mRandom.between(-1, 1)); }

    /// Takes the variables that the tree assigns out of `free`.
    Event tree(Expressions& free, int depth, bool isInstant)
    {
        // A plain comparison holds over intervals and would be refused at the top, so it is used
        // only inside an event that already fires at instants.
        Expression predicate = isInstant && mRandom.oneIn(2) ? condition() : Edge(condition());
        if (mRandom.oneIn(4))
            predicate = predicate || InitialEvent();
        // Copied before the body takes anything: the body and the else branch never run in the
        // same step, so both may assign the same variables.
        Expressions freeOtherwise = free;

        Expressions equations;
        for (; !free.empty() && mRandom.oneIn(2); free.pop_back())
            equations.push_back(assign(free.back(), mRandom.pick(mVariables) + mRandom.pick(mInputs)));
        Vector<Event> nested;
        while (depth > 0 && mRandom.oneIn(2))
            nested.push_back(tree(free, depth - 1, true));
        if (depth == 0 || mRandom.oneIn(3))
            return when(predicate, equations, nested);
        // Passes isInstant on instead of true, because the else branch of an edge runs in all the
        // steps in which the edge does not fire.
        Event const otherwise = tree(freeOtherwise, depth - 1, isInstant);
        // Both lists lost variables from the back only, so the shorter one holds what neither
        // branch took. If the body took d5 and d4 of six and the else branch only d5, the sizes
        // are 4 and 5, and d0 to d3 remain.
        free.resize(std::min(free.size(), freeOtherwise.size()));
        return when(predicate, equations, nested, otherwise);
    }

    Random mRandom;
    Expressions mInputs;
    Expressions mVariables;
};

using Values = std::map<ValuePath, Constant>;

Point point_with(System const& system, std::uint64_t step, Values const& values)
{
    Point point(system, step);
    for (auto const& [key, value] : values)
        point.set(key, value);
    return point;
}

/// What an event means, said directly.
void interpret(Event const& event, Point const& before, Point const& now, bool isFirstStep, Values& next)
{
    // Event operators are replaced by constants first: an edge needs its operand true now and
    // false before, and InitialEvent is true in the first step only. What is left is an ordinary
    // expression for `now`.
    Expression const predicate =
        rewrite(event.predicate(), only(Kind::Edge, Kind::InitialEvent), [&](Expression const& e, Rewriter&) {
            return logical_constant(e.is(Kind::Edge)
                                        ? now(e.operand(0)).get<bool>() && !before(e.operand(0)).get<bool>()
                                        : isFirstStep);
        });
    if (now(predicate).get<bool>()) {
        // Values are read from `now` and written to `next`, so no assignment sees the result of
        // another from the same step.
        for (Equation const& equation : event.equations())
            next[equation.expression().operand(0).path()] = now(equation.expression().operand(1));
        for (Event const& nested : event.nestedEvents())
            interpret(nested, before, now, isFirstStep, next);
    } else if (event.elseEvent()) {
        interpret(*event.elseEvent(), before, now, isFirstStep, next);
    }
}

Values initial_values(System const& system)
{
    Values values;
    for (auto const& [key, value] : system.values())
        if (value.asVariable())
            values[key] = value.asVariable()->initial_value().constant();
    return values;
}

TEST(LowerEvents, ADefinitionThatCannotBeOrderedFailsBeforeTheEvents)
{
    // The values are sorted only once the events have added theirs, and a sort that must fail still
    // fails first.
    Sketch m;
    Event const set = when(Edge(gt(m.x, 0)), {assign(m.d, 1)});
    // Reads the model anew at each call, so the second call finds the intermediate added in
    // between, while the colliding events remain the same.
    auto const failureId = [&] {
        return failure_of([&] { LowerEvents{noProvider}(m.system().withEvents({set, set})); }).id;
    };
    EXPECT_EQ(failureId(), "VariableUpdateCollision");
    m.intermediate("w", dot(m.inside("v")));
    EXPECT_EQ(failureId(), "BadGet");
}

TEST(LowerEvents, UpdatesAgreeWithADirectInterpretationOfRandomTrees)
{
    std::size_t changes = 0;
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        System const in = RandomEvents(seed).model.system();
        System const out = LowerEvents{noProvider}(in);
        SCOPED_TRACE("seed " + std::to_string(seed) + text(in));
        ASSERT_TRUE(wellFormed(out));

        Values expected = initial_values(in);
        Values actual = initial_values(out);
        for (std::uint64_t step = 1; step <= 12; ++step) {
            // Needs no discrete values, because the edges in these trees compare inputs only.
            Point const before(in, step - 1);
            Point const now = point_with(in, step, expected);
            Values const old = expected;
            for (Event const& event : in.events())
                interpret(event, before, now, step == 1, expected);
            changes += expected != old;

            Point cached = point_with(out, step, actual);
            // A cache has no update of its own to run, so it is filled by evaluating its
            // definition at the previous point.
            for (auto const& [key, value] : out.values())
                if (value.is<Cache>())
                    cached.set(key, before(*value.definition()));
            // `actual` also holds variables that the pass introduced, such as the one for
            // InitialEvent, and these must advance too. All updates have to read the values with
            // which the step began, whatever the order of the map.
            for (auto& [key, value] : actual)
                value = cached(out.values().at(key).get<DiscreteExplicit>().update());
            for (auto const& [key, value] : expected)
                ASSERT_EQ(actual.at(key), value) << key << " in step " << step;
        }
    }
    // Agreement would mean little if hardly any step changed a value.
    EXPECT_GT(changes, 300U);
}

TEST(LowerEvents, FoldsALongElseChain)
{
    Model m;
    Expression const d = m.discrete("d");
    Event chain = when(InitialEvent(), {assign(d, 0)});
    // Each round makes the chain so far the else branch of a new event, so the events nest 20,000
    // deep. The offset i keeps the samples apart.
    for (int i = 0; i < 20'000; ++i)
        chain = when(Sample(1, i), {assign(d, i)}, {}, chain);
    m.event(chain);

    EXPECT_THAT(names_of<SampleHit>(lowered(m)), SizeIs(20'000));
}

TEST(LowerEventsInInnerLoop, KeepsEventsAndPairsEachUpdateWithAnIndicator)
{
    AtExit const mode = inner_loop_mode();
    Model m;
    Expression const x = m.variable("x");
    m.discrete("idle", zeros(2));
    // The assignment in the else branch names d with `ref`, so it does not matter which argument
    // of `when` is evaluated first.
    m.event(when(InitialEvent(), {}, {when(gt(x, 0), {assign(m.discrete("d"), 1)})},
                 when(Edge(ge(x, 5)), {assign(ref("d"), 2)})));

    System const first = lowered(m);
    EXPECT_EQ(first.events(), m.system().events());
    // The first entry is the new value and the second tells whether an event assigned it. The
    // indicator follows the same branches as the value, with true for an assignment and false for
    // keeping d.
    EXPECT_EQ(text(update_of(first, "d")), "{ie0 ? (x > 0 ? 1 : d) : x >= 5 && !cache0 ? 2 : d, indicator0}");
    EXPECT_EQ(text(first.values().at(path("indicator0"))),
              "Intermediate(ie0 ? (x > 0 ? true : false) : x >= 5 && !cache0 ? true : false)");
    EXPECT_EQ(text(update_of(first, "idle")), "{idle, repmat(array(false), 2x1)}");
    // This variable changes from true to false exactly when it is still true, so it serves as its
    // own indicator.
    EXPECT_EQ(text(update_of(first, "ie0")), "{false, ie0}");

    System const second = LowerEvents{noProvider, true}(first);
    EXPECT_THAT(second.events(), IsEmpty());
    EXPECT_THAT(
        text(update_of(second, "d")),
        testing::EndsWith("indicator0, false ? (x > 0 ? 1 : d) : x > 0 && !cache1 ? 2 : d, indicator1}"));
    EXPECT_EQ(text(second.values().at(path("cache1"))), "Cache(no_event(x >= 5))");
    // The second pair keeps ie0 and reports no change, since only the first pass may end the
    // initial step.
    EXPECT_EQ(text(update_of(second, "ie0")), "{false, ie0, ie0, false}");
    EXPECT_TRUE(wellFormed(second));
}

TEST(LowerEventsInInnerLoop, AnImpulseSeesOnlyTheLinearPartsOfAPredicate)
{
    AtExit const mode = inner_loop_mode(/*onlyWarn=*/true);
    Model m;
    auto const [x, y] = m.variables("x", "y");
    Expression const v = m.variable("v", zeros(2));
    Expression const p = m.parameter("p");
    Expression const i = m.discrete("i", Constant(0));
    // Read both plainly and under a negation in one case below, and needs a converted form for
    // each, since a negation decides whether the comparison becomes strict. The integer comparison
    // in `small` gets by with one.
    Expression const above = m.intermediate("above", gt(x, 5));
    Expression const small = m.intermediate("small", ne(i, Constant(3)));
    Expression const nonlinear = Tag(gt(x * y, 0), m.origin("Plant/Switch"));
    Expression const d = m.discrete("d");

    // Offsets drop out, so 2x + 1 >= time becomes 2x > time, and `!(x < 5)` becomes `!(x <= 0)`,
    // which is again x > 0. Equality with an offset must not fire, so it turns into false, or into
    // true where a negation follows. The offset p is known only at run time, so the result tests
    // it for infinity and NaN, while a constant infinity gives false at once.
    std::pair<Expression, char const*> const cases[] = {
        {ge(2 * x + 1, Time()), "2*x > time"},
        {!lt(x, 5), "!(x <= 0)"},
        {gt(x, p), "true && !(abs(p) == inf || p != p) ? x > 0 : false"},
        {!eq(x, 1) || eq(x, 2), "!true || false"},
        {le(i, Constant(3)), "i < 3"},
        {gt(m.intermediate("shifted", 2 * x + 1), 0), "impulsive_eat0 > 0"},
        {Conversion(ElementType::Real, gt(x, 1)), "x > 0"},
        {above && !above && small && !small,
         "impulsive_int0 && !impulsive_int1 && impulsive_int2 && !impulsive_int2"},
        {Accum(accum::Id::Any, gt(v, column({1, 2}))), "any(v > [0; 0])"},
        {Accum(accum::Id::Any, gt(v + p, 0)), "[0] && true ? v > 0 : [false; false])"},
        {gt(x, HUGE_VAL), "false"},
        {m.mode("m", gt(x, 0)), "false"},
        {nonlinear, "false"},
    };
    // Declared before the collector that writes to it, so it is destroyed after it.
    std::vector<qvf::Message> warnings;
    AtExit const collector = collecting_warnings(warnings);
    for (auto const& [predicate, expected] : cases) {
        // Most of these predicates hold over intervals, so the assignment sits in a nested event
        // that fires at an instant.
        Event const event = when(predicate, {}, {when(InitialEvent(), {assign(d, 1)})});
        System const out =
            LowerEvents{noProvider, true}(LowerEvents{noProvider}(m.system().withEvents({event})));

        // The update lists value and indicator of the first pass, then those of the second.
        // Operand 2 is therefore the second value, and its operand 0 the condition made from the
        // predicate.
        std::string const form = text(update_of(out, "d").operand(2).operand(0));
        EXPECT_TRUE(expected[0] == '[' ? form.ends_with(expected) : form == expected)
            << predicate << " gives " << form;
        EXPECT_TRUE(wellFormed(out)) << predicate;
    }

    // Only the product x * y may warn. The other predicates that become false, such as the mode
    // and the infinite bound, must do so silently.
    ASSERT_THAT(warnings, SizeIs(1));
    EXPECT_EQ(warnings[0].id().name, "NonlinearEventPredicateWarning");
    EXPECT_THAT(warnings[0].text(), HasSubstr(std::string(qvf::catalogue_text("NonlinearEventPredicate")) +
                                              "\n  - [Plant/Switch]"));
}

} // namespace
} // namespace mf::core
