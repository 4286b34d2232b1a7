/*
 * Tests the code that follows references: putting arguments into a function body, replacing names
 * by their definitions, searching through definitions, and validating a system. Shared themes are
 * that each reference is treated in its own scope, that repeated or circular references do not
 * lead to repeated or endless work, and that faults are reported by kind. Validation takes its
 * types from outside, so the same expression may pass or fail depending on what is known of a
 * subsystem.
 */
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Protect.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/platform/system/ValidateSystem.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(FunctionExpansion, BindsAllArgumentsAtOnce)
{
    Expression const a = ref("a");
    Expression const b = ref("b");
    Function const inner({a.path()}, -a);
    // The call passes b for a and a + 1 for b, so the arguments mention the parameters' own names.
    // Replacing one after the other would turn a / b into (a + 1) / (a + 1) instead of b / (a +
    // 1). The nested call has its argument replaced but is not expanded itself.
    Function const outer({a.path(), b.path()}, a / b + dot(a) + dot(b) + FunctionCall(inner, {b}));

    EXPECT_EQ(FunctionExpansion()(FunctionCall(outer, {b, a + 1})),
              b / (a + 1) + dot(b) + der(a + 1) + FunctionCall(inner, {a + 1}));
}

TEST(Protect, ReachesIntoDefinitionsAndAsksOncePerPath)
{
    for_random_expressions(300, {}, [](RandomCase const& c) {
        HashSet<ValuePath> asked;
        Protect inlining;
        // Calling self on a definition carries the replacement into nested names. The insertion
        // fails if a path is asked about a second time, so results have to be reused.
        inlining.idProtect([&](ValuePath const& path, Protect const& self) {
            EXPECT_TRUE(asked.insert(path).second);
            Expression const* definition = c.system.values().at(path).definition();
            return definition ? self(*definition) : path;
        });

        Expression const out = inlining(c.expression);

        // Only values without a definition are left, and the seed is the same, so the result must
        // match with its definitions written out in place.
        ValueMap const undefined =
            c.system.values().filtered([](auto const&, Value const& value) { return !value.definition(); });
        EXPECT_EQ(Point(undefined, c.seed)(out), c.point(c.expression));
        // An expression that does not change must come back as the very same node, not as an equal
        // copy.
        EXPECT_EQ(out.isSameNode(c.expression), out == c.expression);
    });
}

TEST(Protect, ReplacesOnlyPlainReferences)
{
    Protect doubling;
    // The replacement contains the path again, so it must not be processed a second time. The
    // derivative and the subsystem value in others do not reach this hook.
    doubling.idProtect([](ValuePath const& path, Protect const&) { return 2 * Expression(path); });
    Expression const others = dot(ref("x")) + Instance{SubsystemId("r")}["x"];
    EXPECT_EQ(doubling(ref("x") + others), 2 * ref("x") + others);
}

TEST(FindExpressions, GivesTheInnermostOriginOfEachMatch)
{
    Model m;
    Origin const a = m.origin("A");
    Origin const b = m.origin("B");
    // edge and loop refer to each other, and loop also to itself, so the search must stop at names
    // it has already entered.
    Expression const edge = m.intermediate("edge", Edge(ref("loop")));
    Expression const loop = m.intermediate("loop", ref("loop") && edge);
    Expression doubled = m.intermediate("plain", Time());
    // Sixty levels with two differently tagged uses each make about 2^60 paths; a search that
    // followed each one would not finish.
    for (int i = 0; i < 60; ++i)
        doubled = Tag(doubled, a) + Tag(doubled, b);

    FindExpressions find;
    find.selector([](Expression const& e) { return e.is(Kind::Edge); });
    find.propagator(find_expressions::intermediate_propagator(m.system()));
    // Holding back the operands of Last keeps edges inside it out of the result. For other nodes
    // the search goes on below a match, which is how an edge nested in another is found.
    find.recursor([](FindExpressions const& self, Expression const& e, FindExpressions::Origins& origins) {
        if (!e.is(Kind::Last))
            for (Expression const& operand : e.operands())
                self(operand, origins);
    });

    // The innermost tag wins, so an edge tagged b inside a gives only b. The same edge reached
    // once under a and once without a tag gives both a and nullopt.
    std::pair<Expression, FindExpressions::Origins> const cases[] = {
        {doubled, {}},
        {Tag(Last(edge), a), {}},
        {Tag(!Tag(edge, b), a), {b}},
        {Tag(!loop, a) && edge, {a, std::nullopt}},
        {Tag(loop, b), {b}},
        {Tag(Edge(Tag(Edge(doubled), b)), a), {a, b}},
    };
    for (auto const& [e, expected] : cases) {
        FindExpressions::Origins origins;
        find(e, origins);
        EXPECT_EQ(origins, expected);
    }
}

TEST(ValidateSystem, FindsFaultsInEveryPartAndLeavesTheRestToTheCheckers)
{
    // The cases are lambdas turned into plain function pointers. Those cannot capture, but they
    // can use static locals.
    static Expression const x = ref("x");
    static Expression const v = ref("v");
    static Expression const missing = ref("missing");
    static Expression const port = Instance{SubsystemId("r")}["port"];
    // An empty name means that validation must pass. A cycle through a delay or a discrete update
    // is accepted, since it refers to another moment, while a start value that needs itself is
    // not. An index beyond the end and a size mismatch inside an event also pass here.
    std::pair<void (*)(Model&), std::string> const cases[] = {
        {[](Model& m) { m.equation(dot(missing)); }, "UndefinedValue"},
        {[](Model& m) { m.constraint(missing); }, "UndefinedValue"},
        {[](Model& m) { m.initialEquation(missing); }, "UndefinedValue"},
        {[](Model& m) { m.observable("o", missing); }, "UndefinedValue"},
        {[](Model& m) { m.check(model_assert(missing)); }, "UndefinedValue"},
        {[](Model& m) { m.zc(missing); }, "UndefinedValue"},
        {[](Model& m) {
             m.instance("r", "R", {{"p", missing}});
         },
         "UndefinedValue"},
        {[](Model& m) { m.add("d", Delayed(x, 1, 0, missing)); }, "UndefinedValue"},
        {[](Model& m) { m.event(when(InitialEvent(), {}, {}, when(InitialEvent(), {x - missing}))); },
         "UndefinedValue"},
        {[](Model& m) {
             // The type of port is not known here, and that must not hide the undefined name next
             // to it.
             m.equation(Reshape(port, {2, 1}) + missing);
         },
         "UndefinedValue"},
        {[](Model& m) { m.equation(v + zeros(3)); }, "TypeMismatch"},
        {[](Model& m) { m.intermediate("a", m.derived("b", ref("a"))); }, "CyclicDefinition"},
        {[](Model& m) { m.variable("y", ref("y") + 1); }, "CyclicDefinition"},
        {[](Model& m) { m.intermediate("a", m.add("d", Delayed(ref("a"), 1, 0, 1)) + 1); }, ""},
        {[](Model& m) { m.add("d", DiscreteExplicit(Priority::High, 0, ref("d") + 1)); }, ""},
        {[](Model& m) { m.intermediate("early", ref("late")), m.variable("late"); }, ""},
        {[](Model& m) { m.equation(scalar_index_of(v, 7) + der(Integ(der(x)))); }, ""},
        {[](Model& m) { m.event(when(InitialEvent(), {v - zeros(3)})); }, ""},
        {[](Model& m) {
             m.equation(Reshape(m.intermediate("a", port), {2, 1}));
         },
         ""},
    };
    for (auto const& [state, expected] : cases) {
        Model m;
        m.variable("x");
        m.variable("v", zeros(2));
        state(m);
        // Types come from the system alone, without a bundle, so the subsystem's port has no known
        // type.
        EXPECT_EQ(failure_of([&] { validate_system(m.system(), system_types(m.system(), noProvider)); }).id,
                  expected)
            << m.system();
    }
}

TEST(ValidateSystem, HoldsKnownSubsystemTypesToAccountAndNamesTheBlock)
{
    Model part;
    part.variable("port");
    Model m;
    m.defineClass("R", part);
    m.block("Circuit/R1");
    // The same reshape passes in the test above. Here the bundle shows that port is a scalar, and
    // one element cannot fill a 2 by 1 array.
    m.equation(Reshape(m.instance("r", "R")["port"], {2, 1}));

    Failure const failure =
        failure_of([&] { validate_system(m.system(), system_bundle_types(m.bundle(), noProvider)({})); });

    EXPECT_EQ(failure.id, "TypeMismatch");
    EXPECT_THAT(failure.what, HasSubstr("Circuit/R1"));
}

} // namespace
} // namespace mf::core
