/*
 * Checks which unknowns the pass turns into intermediates, in which order it tries them, and that
 * the solutions stay the same. Fixed systems cover the coefficient rules and the uses that hold a
 * variable back. A long chain and random networks then test depth and breadth, with
 * `sameSolutions` as the judge for the networks.
 */
#include "mfxform/elimination/OutputVarElim.hpp"

#include "mfxform/frame/DomainTags.hpp"
#include "support/RandomNetworks.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

OutputVarElim const eliminate{noProvider};

TEST(OutputVarElim, SolvesForAVariableWithAConstantCoefficient)
{
    Model base;
    Origin const origin = base.block("meter");
    Expression const x = base.variable("x");
    Expression const u = base.input("u");
    Expression const p = base.parameter("p");

    struct Case {
        Expression residual;
        std::optional<Expression> solution;
    };
    // With residual c*x + rest the solution is rest / -c, so 3 - 4x gives 3/4. The cases without a
    // solution have a coefficient that cancels to zero, is infinite, or is only a parameter, or
    // they use x inside sin as well.
    for (auto const& [residual, solution] : std::vector<Case>{
             {2 * x + 3 + sin(u), (sin(u) + 3) / -2},
             {sin(u) - x, sin(u)},
             {3 - 4 * x, Expression(3) / 4},
             {2 * x, 0},
             {x - x + u, {}},
             {x / 0 + u, {}},
             {x + sin(x), {}},
             {p * x + u, {}},
         }) {
        SCOPED_TRACE(text(residual));
        System const in = base.system().withEquations({Equation(residual)});
        System const out = eliminate(in);
        if (solution) {
            EXPECT_EQ(out.values().at(x.path()), Value(Intermediate(*solution, origin)));
            EXPECT_TRUE(sameSolutions(in, out));
        } else {
            EXPECT_EQ(out, in);
        }
    }
}

TEST(OutputVarElim, GoesByPathAndTriesTheNeighboursOfASolvedVariableFirst)
{
    Model m;
    auto const [c, z, b, a, state] = m.variables("c", "z", "b", "a", "state");
    m.equations(z + c + b + state, a - sin(z), dot(state) + 1);

    // Going by path, a comes first and becomes sin(z). Its neighbour z is tried next, ahead of b,
    // and takes the first equation, which leaves none for b and c. The variable state is
    // differentiated and stays. Each definition ends up behind the values it reads.
    System const out = eliminate(m.system());

    EXPECT_THAT(names(out.values()), ElementsAre("c", "b", "state", "z", "a"));
    EXPECT_THAT(names_of<Intermediate>(out), ElementsAre("z", "a"));
    EXPECT_TRUE(sameSolutions(m.system(), out));
}

TEST(OutputVarElim, LeavesAVariableThatIsConstrainedOrUsedElsewhere)
{
    Expression const x = ref("x");
    // Tells whether x is still an unknown after the pass. Without a further use, x - u would let x
    // go, so whatever holds it back is the variable's own attributes or what addUse adds.
    auto const staysWith = [&](Continuous const& variable, std::function<void(Model&)> const& addUse) {
        Model m;
        m.add("x", variable);
        m.equation(x - m.input("u"));
        addUse(m);
        return eliminate(m.system()).values().at(x.path()).is<Continuous>();
    };

    Continuous const free(Priority::None, 0.0, 1e-6);
    for (Continuous const& variable :
         {free.withPriority(Priority::Low), free.withInitialRange(Range(0, 1)),
          free.withInitialValue(zeros(2)), free.withFlags({MFFlagStrings::interfaceFlag()}),
          free.withFlags({MFFlagStrings::integFlag()})})
        EXPECT_TRUE(staysWith(variable, [](Model&) {})) << Value(variable);

    std::vector<std::function<void(Model&)>> const uses{
        [&](Model& m) { m.equation(sin(x)); },
        [&](Model& m) { m.equation(dot(m.variable("y")) - x); },
        [&](Model& m) { m.equation(m.variable("y", zeros(2)) - x); },
        [&](Model& m) { m.equation(x, {DomainTags::domainTagComplex()}); },
        [&](Model& m) { m.equation(x, {DomainTags::domainTagDelay()}); },
        [&](Model& m) { m.intermediate("y", x); },
        [&](Model& m) { m.constraint(x); },
        [&](Model& m) { m.observable("y", dot(x)); },
        [&](Model& m) { m.observable("y", x, ObservableFlags::Branch); },
    };
    for (std::size_t i = 0; i < uses.size(); ++i)
        EXPECT_TRUE(staysWith(free, uses[i])) << i;

    // Neither a plain observable nor an equation tagged as FrequencyIm holds x back, unlike the
    // Branch observable and the Complex and Delay equations above.
    EXPECT_FALSE(staysWith(free, [&](Model& m) {
        m.observable("y", x);
        m.equation(x, {DomainTags::domainTagFrequencyIm()});
    }));
}

TEST(OutputVarElim, SurvivesALongChain)
{
    Model m;
    Expression last = m.input("u");
    for (int i = 0; i < 100'000; ++i) {
        Expression const next = m.variable("x" + std::to_string(i));
        // The exchange returns the previous variable and stores the new one, so each equation
        // reads the variable before it and the definitions depend on each other 100,000 deep.
        m.equation(next - sin(std::exchange(last, next)));
    }
    EXPECT_EQ(eliminate(m.system()).equations().size(), 0u);
}

TEST(OutputVarElim, KeepsTheSolutionsOfRandomNetworks)
{
    std::size_t eliminated = 0;
    for_random_networks(200, [&](System const& network) {
        System const out = eliminate(network);
        EXPECT_TRUE(sameSolutions(network, out));
        eliminated += unknown_count(network) - unknown_count(out);
    });
    // Keeps the test from passing with a pass that eliminates nothing.
    EXPECT_GT(eliminated, 300u);
}

} // namespace
} // namespace mf::core
