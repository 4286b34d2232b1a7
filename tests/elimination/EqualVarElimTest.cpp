/*
 * Tests the pass that finds equations stating that one variable is a multiple of another, or a
 * known value, and replaces the variable throughout. Models with few equations fix the exact
 * outcome: which equations count as aliases, which variable of a connected group survives, and
 * what keeps a variable in place. An observable often serves as a probe, since its expression
 * shows what a variable was replaced by. Long chains and random networks then cover depth and the
 * preservation of solutions.
 */
#include "mfxform/elimination/EqualVarElim.hpp"

#include "support/RandomNetworks.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

EqualVarElim const eliminate{noProvider};

TEST(EqualVarElim, KeepsOneVariableOfAChainOfAliases)
{
    Model m;
    auto const [a, b, c] = m.variables("a", "b", "c");
    // c is the only state. From b = -c follows a = 2 * b = -2 * c, so the observable a + b below
    // turns into -2 * c + -1 * c.
    m.equations(a - 2 * b, b + c, dot(c) + c);
    m.observable("seen", a + b);

    System const out = eliminate(m.system());

    EXPECT_THAT(text(out.equations()), ElementsAre("dot(c) + c"));
    EXPECT_THAT(names(out.values()), ElementsAre("c"));
    EXPECT_EQ(out.observables().at(path("seen")).expression(), Expression(-2) * c + Expression(-1) * c);
    EXPECT_TRUE(sameSolutions(m.system(), out));
}

TEST(EqualVarElim, RecognisesAliasesAndNothingElse)
{
    Model base;
    auto const [a, b, x] = base.variables("a", "b", "x");
    Expression const v = base.variable("v", zeros(2));
    Expression const w = base.variable("w", zeros(2));
    Expression const u = base.input("u");
    Expression const n = base.input("n", Type::scalar(ElementType::Int32));
    Expression const counts = base.input("counts", Type::array({2, 1}, ElementType::Index));
    Expression const p = base.parameter("p");
    Expression const two = base.constant("two", 2);
    Expression const alsoA = base.intermediate("alsoA", a);
    Expression const swap = matrix({{0, 1}, {1, 0}});

    // A replacement equal to the variable itself marks an equation that must not be taken for an
    // alias. In the second case below, two is a constant, so 2 * x - 4 * a + 0 gives x = 2 * a. A
    // parameter as factor, a third variable, a nonzero offset beside another variable, or unequal
    // factors within an array all rule an alias out.
    struct Case {
        Expression residual, variable, replacement;
    };
    for (auto const& [residual, variable, replacement] : std::vector<Case>{
             {x - a, x, a},
             {two * x - 4 * a + 0, x, 2 * a},
             {2 * x - 5, x, 2.5},
             {x, x, 0},
             {x + 0 * a, x, 0},
             {2 * x - Time(), x, 0.5 * Time()},
             {u - x, x, u},
             {w - 3 * v, w, 3 * v},
             {matrix_product(matrix({{2, 0}, {0, 2}}), w) - v, w, 0.5 * v},
             {w - x, w, repeated(x, {2, 1})},
             {w - column({3, 3}), w, repeated(3, {2, 1})},
             {w - counts, w, Conversion(ElementType::Real, counts)},
             {2 * w - counts, w, 0.5 * counts},
             {x - a - 1, x, x},
             {x - a - b, x, x},
             {x * a, x, x},
             {x - p * a, x, x},
             {x - alsoA, x, x},
             {0 * x + 3, x, x},
             {x / 0 - a, x, x},
             {x - column({3, 3}), x, x},
             {x - n, x, x},
             {w - n, w, w},
             {w - column({1, 2}), w, w},
             {column({1, 2}) * w - v, w, w},
             {column({1, 0}) * w - v, w, w},
             {matrix_product(swap, w) - v, w, w},
             {Reshape(w, {1, 2}) - x, w, w},
             {u - 3, u, u},
         }) {
        SCOPED_TRACE(text(residual));
        // A copy for each case, so that one residual is the only equation.
        Model m = base;
        m.equation(residual);
        m.observable("seen", variable);
        System const out = eliminate(m.system());
        EXPECT_EQ(out.observables().at(path("seen")).expression(), replacement);
        // The comparison counts as 1 or 0: the single equation stays exactly when nothing was
        // replaced.
        EXPECT_EQ(out.equations().size(), variable == replacement);
        EXPECT_TRUE(sameSolutions(m.system(), out));
    }
}

TEST(EqualVarElim, KeepsConstrainedVariablesAndTheEquationsThatReachThem)
{
    Continuous const free(Priority::None, 0.0, 1e-6);
    for (Continuous const& constrained :
         {free.withPriority(Priority::Low), free.withInitialRange(Range(0, 1)),
          free.withFlags({MFFlagStrings::interfaceFlag()}), free.withFlags({MFFlagStrings::integFlag()})}) {
        Model m;
        auto const [a, b] = m.variables("a", "b");
        Expression const y = m.add("y", constrained);
        Expression const z = m.add("z", constrained);
        // Only a and b may go. Replacing a leaves y - z between the two constrained variables. b
        // equals z, but z belongs to the group of y, so sin(b) is written with y.
        m.equations(a - y, a - z, b - z, sin(b));

        System const out = eliminate(m.system());

        EXPECT_THAT(text(out.equations()), ElementsAre("y - z", "sin(y)"));
        EXPECT_TRUE(sameSolutions(m.system(), out));
    }
}

TEST(EqualVarElim, TheOrderingChoosesTheSurvivorAndACycleKeepsItsLastEquation)
{
    Model m;
    auto const [y, x, z] = m.variables("y", "x", "z");
    // Three equations link three variables, one more than a chain needs. Two are used up to make y
    // and z equal to x, and the third becomes x + x, which still has to hold. It must not be
    // dropped, as it forces x to zero.
    m.equations(x - y, y - z, z + x);
    EqualVarElim reversed{noProvider};
    // With the order reversed z survives instead of x. The default picks x although y was declared
    // first, so the order of declaration does not decide.
    reversed.sortFcn(std::greater());

    EXPECT_THAT(text(eliminate(m.system()).equations()), ElementsAre("x + x"));
    EXPECT_THAT(names(reversed(m.system()).values()), ElementsAre("z"));
}

TEST(EqualVarElim, KeepsAnArrayOfAnotherShapeThanItsSurvivor)
{
    Model m;
    Expression const source = m.input("source", Type::array({3, 1}));
    Expression const n = m.input("n", Type::scalar(ElementType::Int32));
    Expression const three = m.variable("three", zeros(3));
    Expression const two = m.variable("two", zeros(2));
    // All three arrays and the scalar n are linked. three is replaced by source, but two has only
    // two elements and cannot be expressed by a source of three, so its equation stays.
    m.equations(three - source, three - n, two - n);

    EXPECT_THAT(text(eliminate(m.system()).equations()), ElementsAre("source - n", "two - n"));
}

TEST(EqualVarElim, KeepsAVariableWhoseFactorIsOutOfRange)
{
    // b = factor * a is still a valid double. For c the factor would be squared, and 1e400
    // overflows while 1e-400 becomes zero, so c has to stay.
    for (double const factor : {1e200, 1e-200}) {
        Model m;
        auto const [a, b, c] = m.variables("a", "b", "c");
        m.equations(b - factor * a, c - factor * b, dot(a) + c);
        EXPECT_THAT(names(eliminate(m.system()).values()), ElementsAre("a", "c"));
    }
}

TEST(EqualVarElim, RewritesClassesAndInstanceArgumentsAfterCheckBasic)
{
    Model part;
    Expression const port = part.variable("port", 0.0, {MFFlagStrings::interfaceFlag()});
    Expression const inner = part.variable("inner");
    part.equations(inner - port, sin(inner) - part.parameter("p"));
    Model m;
    m.defineClass("Part", part);
    Expression const x = m.variable("x");
    Instance const instance = m.instance("one", "Part", {{"p", x}});
    m.equations(x - 3, m.variable("y") - instance["port"]);

    SystemBundleTransformContext unchecked;
    // On a bundle the pass requires the record of CheckBasic in the context; the failure names it.
    EXPECT_THAT(failure_of([&] { eliminate(m.bundle(), unchecked); }).what, HasSubstr("CheckBasic"));

    auto context = context_after({"CheckBasic"});
    SystemBundle const out = eliminate(m.bundle(), context);
    // Inside the class, inner gives way to port, which the interface flag protects.
    EXPECT_THAT(text(out.subsystems().nth(0).second.equations()), ElementsAre("sin(port) - p"));
    EXPECT_THAT(names(out.topSystem().values()), ElementsAre("y"));
    // x = 3 is replaced in the arguments of the instance too; otherwise p would refer to a
    // variable that is gone.
    EXPECT_EQ(out.topSystem().subsystemInstances().at(instance.id).initList()[0].value(), Expression(3));
    EXPECT_TRUE(context.dependencyContext().contains("EqualVarElim"));
}

TEST(EqualVarElim, SurvivesALongChain)
{
    Model m;
    Expression last = m.variable("x");
    m.equation(dot(last));
    for (int i = 0; i < 100'000; ++i) {
        Expression const next = m.variable("x" + std::to_string(i));
        // exchange returns the former last variable and stores the new one, so each equation links
        // neighbours: x0 + x, then x1 + x0. Recursion along 100,000 links could exhaust the stack.
        m.equation(next + std::exchange(last, next));
    }
    EXPECT_THAT(names(eliminate(m.system()).values()), ElementsAre("x"));
}

TEST(EqualVarElim, KeepsTheSolutionsOfRandomNetworks)
{
    // Guards against a pass that keeps the solutions by eliminating nothing: more than four
    // unknowns per network must go on average.
    std::size_t eliminated = 0;
    for_random_networks(200, [&](System const& network) {
        System const out = eliminate(network);
        EXPECT_TRUE(sameSolutions(network, out));
        eliminated += unknown_count(network) - unknown_count(out);
    });
    EXPECT_GT(eliminated, 800u);
}

} // namespace
} // namespace mf::core
