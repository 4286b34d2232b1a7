/*
 * Checks two lowering steps for derivatives. LowerDers rewrites der in the equations as dot and
 * gives each differentiated input a variable of its own; ReduceDotOrder then replaces dots above
 * the first order by chains of made variables. The order is fixed, because the second step aborts
 * on a der that is still there. Small models are compared by their printed equations and values,
 * while random ones are evaluated before and after lowering at matching points, which ties the
 * made variables to their sources through the records they carry.
 */
#include "mfxform/checks/UnsquareBlocks.hpp"
#include "mfxform/lowering/LowerDers.hpp"
#include "mfxform/lowering/ReduceDotOrder.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "support/Circuits.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(LowerDers, MakesADrivenOscillatorSquareAndOfFirstOrder)
{
    Model m;
    Expression const mass = m.parameter("m"), k = m.parameter("k"), x = m.variable("x"), u = m.input("u");
    m.equation(mass * der(x, 2) + k * x - der(u));

    System const out = ReduceDotOrder{noProvider}(LowerDers{noProvider}(m.system()));

    // Three unknowns remain, x, the link for dot(x) and the copy of u, so three equations are
    // needed. The link's equation comes first, the old equation next and the input's equation
    // last; the residual test below counts on that order.
    EXPECT_THAT(text(out.equations()),
                ElementsAre("dot_order_reduced_0 - dot(x)",
                            "m*dot(dot_order_reduced_0) + k*x - dot(input_derivative0)",
                            "input_derivative0 - u"));
    EXPECT_NO_THROW(UnsquareBlocks{noProvider}(out));
}

/// Each variable that was made follows what it stands for, as its record names it.
Point with_made_variables(System const& out, Point const& before, std::uint64_t seed)
{
    // The seed has to be the one behind `before`, so that values found in both systems agree. Only
    // the made ones are overwritten below.
    Point after(out, seed);
    // Counts the links met so far for each source. The first link of x gets level 1 and stands for
    // dot(x), the second gets level 2 and stands for dot(x, 2).
    std::map<ValuePath, std::size_t> chainLength;
    for (std::string const stem : {"input_derivative", "dot_order_reduced_"})
        for (int i = 0; Value const* made = out.values().find(path(stem + std::to_string(i))); ++i) {
            // The loop stops at the first missing number, so made names have to run from 0 without
            // a gap.
            TransformInfo const& info = *made->get<Continuous>().info();
            ValuePath const source(info.containerPath(), *info.ancestor());
            // An input_derivative equals its input, hence level 0. The ancestor is used as the
            // source because `before` can only evaluate values of the old system, not an earlier
            // link.
            std::size_t const level =
                info.type() == TransformType::ReduceDotOrder ? ++chainLength[source] : 0;
            // Two orders are enough, since no dot above the first is left after the reduction. At
            // level 1, k = 1 sets dot(made) to dot(source, 2).
            for (std::size_t k = 0; k < 2; ++k)
                after.set(Dot(path(stem + std::to_string(i)), k), before(Dot(source, level + k)));
        }
    return after;
}

TEST(LowerDers, KeepsTheResidualsAlongAnyTrajectory)
{
    for_each_seed(150, [](std::uint64_t seed, auto& story) {
        RandomExpressions make(seed, {.depth = 3, .dots = false, .assertions = false, .calls = false});
        Expression const nonlinear = make.of(make.type(ElementType::Real));
        Expression const x = make.variable(make.type(ElementType::Real));
        Model m;
        for (auto const& [name, value] : make.values())
            m.add(text(Expression(name)), value);
        // Through `rate`, the second equation holds the second derivative of w, which is 2*dot(x,
        // 2) less that of the drive. So x and the drive need one link each, whatever the seed.
        Expression const w = m.intermediate("w", 2 * x - m.input("drive"));
        m.equations(der(nonlinear), der(m.intermediate("rate", der(w) + x)) + der(w));
        story = [in = m.system()] { return text(in); };

        System const out = ReduceDotOrder{wave_provider()}(LowerDers{wave_provider()}(m.system()));

        ASSERT_TRUE(wellFormed(out));
        Point const before(m.system(), seed), after = with_made_variables(out, before, seed);
        std::size_t const firstOld = 2; // after the chains of x and of the drive
        for (std::size_t i = 0; i < out.equations().size(); ++i) {
            Expression const& e = out.equations()[i].expression();
            // The old equations sit at indexes 2 and 3 and must keep their residuals. The others
            // define made variables, so they must vanish where those follow their sources.
            bool const isOld = i == firstOld || i == firstOld + 1;
            EXPECT_FALSE(e.contains(Kind::Der));
            // w is an intermediate, so its derivative has to be written out in terms of x and the
            // drive.
            EXPECT_THAT(text(e), Not(HasSubstr("dot(w")));
            EXPECT_TRUE(nearlyEqual(after(e),
                                    isOld ? before(m.system().equations()[i - firstOld].expression())
                                          : make_constant(after.typeOf(e)),
                                    1e-5))
                << text(e);
        }
    });
}

// The observable is visited before the equation, so w is numbered ahead of S.u although S.u was
// declared first. dot(u) and der(u, 2) share one variable.
TEST(LowerDers, GivesEachInputOneVariableInTheOrderOfFirstUse)
{
    Model m;
    Origin const source = m.block("Source");
    Expression const u = m.input("S.u", Type::array({2, 1})), w = m.input("w"), x = m.variable("x");
    // Occupies the first name, so the numbering has to begin at 1.
    m.variable("input_derivative0");
    m.observable("seen", dot(w) + der(x));
    m.equation(dot(u) + der(u, 2) + dot(x));

    System const out = LowerDers{noProvider}(m.system());

    EXPECT_THAT(names(out.values()),
                ElementsAre("input_derivative1", "input_derivative2", "S.u", "w", "x", "input_derivative0"));
    EXPECT_THAT(text(out.observables()), ElementsAre("seen = dot(input_derivative1) + der(x)"));
    EXPECT_THAT(text(out.equations()),
                ElementsAre("dot(input_derivative2) + dot(input_derivative2, 2) + dot(x)",
                            "input_derivative1 - w", "input_derivative2 - S.u"));
    // The record splits S.u into its container S and the tail u, and points at the block's object
    // as the origin.
    TransformInfo const info(TransformType::LowerDers, ContainerPath("S"), source.object(), ValueTail("u"),
                             ValueTail("u"));
    EXPECT_EQ(out.values().nth(1).second, Continuous(Priority::None, zeros(2), 1e-6, {}, {}, {}, info));
}

// The equation is quadratic in dot(x), so it cannot be written as a mass matrix times the
// derivatives.
TEST(LowerDers, RefusesAProductOfDerivatives)
{
    Model m;
    Expression const x = m.variable("x");
    m.equation(der(x) * der(x) + x);

    EXPECT_EQ(failure_of([&] { LowerDers{noProvider}(m.system()); }).id, "UnsupportedMassMatrix");
}

// The number of paths through a chain of diamonds doubles with each link, so this finishes only if
// the result for an intermediate is reused.
TEST(LowerDers, ExpandsEachIntermediateOfADiamondChainOnce)
{
    System const out = LowerDers{noProvider}(diamond_chain(20'000));

    EXPECT_THAT(names_of<Continuous>(out), ElementsAre("input_derivative0", "x"));
}

// Numbers follow the order of the visit: intermediates, equations, initial equations, events. A
// dot of order n needs n - 1 links, so dot(x, 2) and dot(x, 3) share the first of two links, and
// dot(d) needs none.
TEST(ReduceDotOrder, MakesOneChainForEachValueFromEveryPartThatItRewrites)
{
    Model m;
    Expression const x = m.add("x", Continuous(Priority::High, column({1, 2}), 1e-3));
    auto const [a, b, c, d] = m.variables("a", "b", "c", "d");
    Origin const spring = m.origin("Spring");
    m.add("w", Intermediate(dot(a, 2), spring));
    m.add("plain", Intermediate(a + 1, spring));
    m.equation(dot(x, 2) + dot(x, 3) + dot(d));
    m.initialEquation(dot(b, 2));
    m.event(when(InitialEvent(), {}, {}, when(Edge(gt(a, 0)), {m.discrete("n") - dot(c, 2)})));
    // Observables are not rewritten, so this second-order dot must neither change nor start a
    // chain for d.
    m.observable("unreduced", dot(d, 2));

    System const out = ReduceDotOrder{noProvider}(m.system());

    EXPECT_THAT(text(out.equations()),
                ElementsAre("dot_order_reduced_0 - dot(a)", "dot_order_reduced_1 - dot(x)",
                            "dot_order_reduced_2 - dot(dot_order_reduced_1)", "dot_order_reduced_3 - dot(b)",
                            "dot_order_reduced_4 - dot(c)",
                            "dot(dot_order_reduced_1) + dot(dot_order_reduced_2) + dot(d)"));
    EXPECT_EQ(text(out.values().at(path("w"))), "Intermediate(dot(dot_order_reduced_0))");
    for (char const* name : {"w", "plain"})
        EXPECT_EQ(out.values().at(path(name)).get<Intermediate>().origin(), spring) << name;
    EXPECT_THAT(text(out.initial_equations()), ElementsAre("dot(dot_order_reduced_3)"));
    EXPECT_THAT(text(out.events()), ElementsAre(HasSubstr("n - dot(dot_order_reduced_4)")));
    EXPECT_EQ(out.observables(), m.system().observables());
    // The second link is defined from the first, yet its record names x. It takes the shape and
    // the 1e-3 from x, but not the priority or the start values.
    TransformInfo const info(TransformType::ReduceDotOrder, {}, Origin::MAX_NOTE(), ValueTail("x"),
                             ValueTail("x"));
    EXPECT_EQ(out.values().at(path("dot_order_reduced_2")),
              Continuous(Priority::None, zeros(2), 1e-3, {}, {}, {}, info));
}

// A system without higher dots keeps its expressions as they are, so a search that skipped one of
// these parts would leave its dot unreduced. The base equation is of first order on purpose.
TEST(ReduceDotOrder, FindsAHigherDotInAnyPartThatHoldsTheOnlyOne)
{
    using Place = void (*)(Model&, Expression const&);
    std::pair<char const*, Place> const places[] = {
        {"intermediate", [](Model& m, Expression const& x) { m.intermediate("w", 1 + dot(x, 2)); }},
        {"equation", [](Model& m, Expression const& x) { m.equation(x + 2 * dot(x, 2)); }},
        {"constraint", [](Model& m, Expression const& x) { m.constraint(dot(x, 3)); }},
        {"initial equation", [](Model& m, Expression const& x) { m.initialEquation(dot(x, 2) - 1); }},
        {"event",
         [](Model& m, Expression const& x) { m.event(when(Edge(gt(x, 0)), {m.discrete("n") - dot(x, 2)})); }},
    };
    for (auto const& [place, add] : places) {
        Model m;
        Expression const x = m.variable("x");
        m.equation(dot(x) - 1);
        add(m, x);

        System const out = ReduceDotOrder{noProvider}(m.system());

        EXPECT_THAT(text(out.equations()), Contains("dot_order_reduced_0 - dot(x)")) << place;
    }
}

TEST(ReduceDotOrder, ChainsTheValueOfAnInstanceInTheSystemThatHoldsIt)
{
    Model part;
    part.equation(der(part.variable("p.v", column({0, 0}), {MFFlagStrings::interfaceFlag()})));
    Model m;
    m.defineClass("Part", part);
    m.equation(der(m.instance("one", "Part")["p.v"], 2));
    // LowerDers refuses a bundle whose context does not list this check.
    auto context = context_after({"CheckBasic"});

    SystemBundle const out = ReduceDotOrder{noProvider}(LowerDers{noProvider}(m.bundle(), context), context);

    EXPECT_THAT(text(out.subsystems().nth(0).second.equations()), ElementsAre("dot(p.v)"));
    // The second derivative is taken in the top system, so the link belongs there and the class
    // keeps its single equation. The record adds the instance's name to tell one.p.v from a p.v of
    // the top system.
    EXPECT_THAT(text(out.topSystem().equations()),
                ElementsAre("dot_order_reduced_0 - dot(one.p.v)", "dot(dot_order_reduced_0)"));
    TransformInfo const info(TransformType::ReduceDotOrder, ContainerPath("p"), Origin::MAX_NOTE(),
                             ValueTail("v"), ValueTail("v"), SubsystemId("one"));
    EXPECT_EQ(out.topSystem().values().nth(0).second,
              Continuous(Priority::None, zeros(2), 1.0, {}, {}, {}, info));
}

TEST(ReduceDotOrder, LeavesFirstDerivativesAloneButStillSortsTheValues)
{
    Model m;
    Origin const spring = m.origin("Spring");
    // b is declared while the definition of w is being built, which puts it ahead of w.
    Expression const w = m.add("w", Intermediate(m.variable("b") + 1, spring));
    Expression const a = m.variable("a");
    m.equation(dot(a) + w);
    m.observable("rate", dot(a));

    System const out = ReduceDotOrder{noProvider}(m.system());

    EXPECT_THAT(names(m.system().values()), ElementsAre("b", "w", "a"));
    EXPECT_THAT(names(out.values()), ElementsAre("a", "b", "w"));
    EXPECT_EQ(out.values().at(path("w")).get<Intermediate>().origin(), spring);
    // Nothing had to be reduced, so the equation must hold the same node and not merely an equal
    // copy.
    EXPECT_TRUE(out.equations()[0].expression().isSameNode(m.system().equations()[0].expression()));
    EXPECT_EQ(out.observables(), m.system().observables());
}

// The step expects every der to be gone already, so LowerDers has to run first.
TEST(ReduceDotOrderDeathTest, AbortsOnADer)
{
    Model m;
    m.equation(der(m.variable("x")));

    EXPECT_DEATH(ReduceDotOrder{noProvider}(m.system()), "Should not get here");
}

} // namespace
} // namespace mf::core
