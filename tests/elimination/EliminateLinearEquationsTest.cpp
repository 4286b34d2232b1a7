/*
 * Tests the pass that solves linear equations for algebraic variables and turns those variables
 * into intermediates. A typical test builds a model, runs the shared strict instance, and compares
 * the remaining equations and the new definitions with exact expressions. Where the form of the
 * result does not matter, it compares solutions instead. Further tests pin down which pivots are
 * allowed, what protects a variable or an equation, and when the pass gives its input back
 * unchanged.
 */
#include "mfxform/elimination/EliminateLinearEquations.hpp"

#include "mfxform/elimination/EqualVarElim.hpp"
#include "mfxform/elimination/OutputVarElim.hpp"
#include "mfxform/frame/DomainTags.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "support/Circuits.hpp"
#include "support/RandomNetworks.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

// Strict by default: the tests that want fractional pivots in all systems build their own instance
// with true as the second argument.
EliminateLinearEquations const eliminate{noProvider};

// Reads what an eliminated variable was replaced by. It expects the variable to be an Intermediate
// already, so it also checks indirectly that the elimination took place.
Expression definition(System const& system, std::string_view name)
{
    return system.values().at(path(name)).get<Intermediate>().expression();
}

TEST(EliminateLinearEquations, SolvesAllThatHasConstantCoefficients)
{
    for (bool const isParameter : {false, true}) {
        Model m;
        Expression const u = m.input("u");
        auto const [v, i, w] = m.variables("v", "i", "w");
        m.equations(u - v - w, w - (isParameter ? m.parameter("R") : 2) * i, dot(v) - i);

        System const out = eliminate(m.system());

        // With the factor 2 both w and i can be solved for. With the parameter R the factor of i
        // is no number, so i and its equation stay, while w = u - v is still found.
        EXPECT_EQ(text(out.equations()),
                  (isParameter ? Strings{"dot(v) - i", "w - R*i"} : Strings{"dot(v) - i"}));
        EXPECT_EQ(definition(out, "w"), Expression(-1) * v + u);
        EXPECT_TRUE(sameSolutions(m.system(), out));
    }
}

TEST(EliminateLinearEquations, OrdersTheTermsAndKeepsAPriorityAsAnInitialEquation)
{
    Model part;
    part.variable("port", 0.0, {MFFlagStrings::interfaceFlag()});
    Model m;
    m.defineClass("Part", part);
    Expression const port = m.instance("p", "Part")["port"];
    Expression const x = m.variable("x", 1.0, {}, Priority::Low);
    auto const [y, zero] = m.variables("y", "zero");
    Expression const u = m.input("u");
    m.equations(x - m.intermediate("mixed", 3 + port + 4 * Time()) - u - 2 * y, zero + 1 - 1, dot(y) + x);

    SystemBundleTransformContext context;
    System const out = eliminate(m.bundle(), context).topSystem();

    // The intermediate mixed is opened up and its terms are sorted in among the others: first the
    // variable y, then the input, time, the port of the instance and the number.
    EXPECT_EQ(definition(out, "x"), sum_of({2 * y, u, 4 * Time(), port, 3}));
    EXPECT_EQ(definition(out, "zero"), Expression(0));
    // The start value 1 of x had priority Low. As x is no longer a variable that could carry it,
    // it lives on as the residual x - 1.
    EXPECT_THAT(out.initial_equations(), ElementsAre(InitialEquation(x - 1, Priority::Low)));
    // x and zero have moved behind y, since the definition of x uses y.
    EXPECT_THAT(names(out.values()), ElementsAre("mixed", "u", "y", "x", "zero"));
}

// The model has one element in x and the others in y. As y is differentiated, only x can be the
// pivot, and its factor is 0.5. One remaining equation therefore means that the fraction was
// accepted.
TEST(EliminateLinearEquations, TakesFractionalPivotsWhenAskedOrInASmallLinearSystem)
{
    auto const isEliminated = [](std::size_t elements, bool isLinear, bool always) {
        Model m;
        Expression const x = m.variable("x");
        Expression const y = m.variable("y", zeros(elements - 1));
        m.equations(0.5 * x - scalar_index_of(y, 0), dot(y) + (isLinear ? y : sin(y)));
        return EliminateLinearEquations(noProvider, always)(m.system()).equations().size() == 1;
    };
    // The limit lies between 1000 and 1001 elements and holds for linear systems only: with sin(y)
    // even three elements are too many, unless the pass is told to take fractions always.
    EXPECT_TRUE(isEliminated(1000, true, false));
    EXPECT_FALSE(isEliminated(1001, true, false));
    EXPECT_FALSE(isEliminated(3, false, false));
    EXPECT_TRUE(isEliminated(1001, false, true));
}

TEST(EliminateLinearEquations, LeavesConstrainedVariablesAndTaggedEquations)
{
    Expression const x = ref("x");
    // Tells whether x survives as a variable when x - u defines it and a second equation uses it.
    // The flags go to either equation, so a test can tell a protected definition from a protected
    // use.
    auto const stays = [&](Continuous const& variable, Flags const& ofDefinition = {},
                           Flags const& ofUse = {}) {
        Model m;
        m.add("x", variable);
        m.discrete("d");
        m.parameter("p");
        m.equation(x - m.input("u"), ofDefinition);
        m.equation(sin(m.variable("y")) + x, ofUse);
        return eliminate(m.system()).values().at(x.path()).is<Continuous>();
    };

    Continuous const free(Priority::None, 0.0, 1e-6);
    // High priority matters only together with an initial value that depends on the discrete d.
    // With the parameter p, or with d but no priority, x is eliminated.
    Continuous const high = free.withPriority(Priority::High);
    for (Continuous const& variable :
         {high.withInitialValue(ref("d")), free.withInitialRange(Range(0, 1)),
          free.withFlags({MFFlagStrings::interfaceFlag()}), free.withFlags({MFFlagStrings::integFlag()})})
        EXPECT_TRUE(stays(variable)) << Value(variable);
    EXPECT_FALSE(stays(high.withInitialValue(ref("p"))));
    EXPECT_FALSE(stays(free.withInitialValue(ref("d"))));

    // These two tags protect even the variables that a tagged equation merely uses.
    for (qvf::ZtId const flag : {DomainTags::domainTagComplex(), DomainTags::domainTagDelay()})
        EXPECT_TRUE(stays(free, {}, {flag}));
    // These flags keep an equation from serving as a definition, but a use in such an equation
    // does not hold x back.
    for (qvf::ZtId const flag : {DomainTags::domainTagFrequencyRe(), DomainTags::domainTagFrequencyIm(),
                                 MFFlagStrings::integFlag()}) {
        EXPECT_TRUE(stays(free, {flag}));
        EXPECT_FALSE(stays(free, {}, {flag}));
    }
}

TEST(EliminateLinearEquations, GivesTheRestOfAPartlyEliminatedArrayNewVariables)
{
    Model m;
    Expression const initial = row({1, 2, 3});
    Expression const v = m.add("v", Continuous(Priority::None, initial, 1e-3));
    m.variable("empty", zeros(0));
    // This observable occupies the first name that the pass would give, so the new variables start
    // at entry1.
    m.observable("retained_variable_entry0", v);
    // Only the middle factor, 1, is a whole number. The sine of y makes the system nonlinear, so
    // the two factors of 0.5 are refused and just the middle element is solved, to 5.
    Expression const residual = row({0.5, 1, 0.5}) * v - row({4, 5, 6});
    m.equation(residual, {MFFlagStrings::nodalFlag()});
    m.equation(sin(m.variable("y")));

    System const out = eliminate(m.system());

    Expression const first = ref("retained_variable_entry1");
    Expression const last = ref("retained_variable_entry2");
    EXPECT_EQ(
        definition(out, "v"),
        Reshape(Concatenate({ToArray(first), ToArray(5), ToArray(last)}, Concatenate::vertically), {1, 3}));
    // Rows 0 and 2 of the residual remain, for the two elements that were not solved.
    EXPECT_EQ(out.equations()[0].expression(),
              BlockIndex(residual, {Constant(Array<std::uint64_t>({2, 1}, {0, 2}))}));
    // A new variable inherits its share of the old one: element 2 of the initial row, and the same
    // 1e-3.
    auto const& entry = out.values().at(last.path()).get<Continuous>();
    EXPECT_EQ(entry.withInfo({}), Continuous(Priority::None, scalar_index_of(initial, 2), 1e-3));
    EXPECT_EQ(entry.info().value().parent(), v.path().tail());
    EXPECT_THAT(names_of<Continuous>(out), Contains("empty"));
    EXPECT_TRUE(sameSolutions(m.system(), out));
}

TEST(EliminateLinearEquations, ReturnsASystemThatItDoesNotSuitAsItIs)
{
    // Two variables are differentiated, but only one equation holds derivatives, so states and
    // rows do not match.
    Model sharedEquation;
    auto const [z, x, y] = sharedEquation.variables("z", "x", "y");
    sharedEquation.equations(z - x, dot(x) + dot(y), x - y);
    EXPECT_EQ(eliminate(sharedEquation.system()), sharedEquation.system());
    // The algebraic equations are typed only once the states and their rows agree.
    Expression const a = sharedEquation.variable("a", zeros(2));
    // Two and three elements cannot be added, so typing this sum would fail.
    Expression const b = sharedEquation.variable("b", zeros(3));
    sharedEquation.equations(a + b);
    EXPECT_EQ(eliminate(sharedEquation.system()), sharedEquation.system());

    Model fillsIn;
    Expression const v = fillsIn.variable("v", zeros(10));
    Expression const total = fillsIn.variable("total");
    // Replacing total would put a sum of ten elements into each of ten rows: 100 entries where ten
    // stood.
    fillsIn.equations(total - Accum(accum::Id::Sum, v), dot(v) + total);
    EXPECT_EQ(eliminate(fillsIn.system()), fillsIn.system());

    EXPECT_EQ(eliminate(System()), System());
}

TEST(EliminateLinearEquations, LeavesOnlyTheStatesOfALadder)
{
    System const ladder = shuffled(rc_ladder(50));
    System const out = eliminate(ladder);
    // Five differentiated voltages are all that is left; every algebraic unknown has become an
    // intermediate.
    EXPECT_THAT(names_of<Continuous>(out), ElementsAre("C1.v", "C2.v", "C3.v", "C4.v", "C5.v"));
    EXPECT_TRUE(sameSolutions(ladder, out));
}

TEST(PlainSums, GiveWhatSplittingAndDifferentiatingGive)
{
    // The short cut declines a unary plus.
    auto const theLongWay = [](Expression const& e) -> Expression { return Op(op::Id::UnaryPlus, {e}); };
    for_random_networks(100, [&](System const& network) {
        // The wrapper changes no value but forces the general path, so any difference between the
        // two results comes from the short cut. The wrapper survives elimination, which is why the
        // expected equations are wrapped too.
        System const disguised = mapSystem(network, theLongWay, Parts::Equations);
        EqualVarElim const aliases(noProvider);
        EXPECT_EQ(aliases(disguised), mapSystem(aliases(network), theLongWay, Parts::Equations));
        EXPECT_EQ(text(eliminate(disguised).values()), text(eliminate(network).values()));
    });
}

TEST(EliminateLinearEquations, KeepsTheSolutionsOfRandomNetworks)
{
    // Counts removed unknowns, because a pass that did nothing would keep all solutions as well.
    // The bound asks for more than seven per network on average.
    std::size_t eliminated = 0;
    for_random_networks(200, [&](System const& network) {
        System const strict = eliminate(network);
        EXPECT_TRUE(sameSolutions(network, strict));
        eliminated += unknown_count(network) - unknown_count(strict);

        // The run with fractional pivots starts from a system that the two other eliminations have
        // already reduced, and is compared with that system.
        System const prepared = OutputVarElim(noProvider)(EqualVarElim(noProvider)(network));
        EXPECT_TRUE(sameSolutions(prepared, EliminateLinearEquations(noProvider, true)(prepared)));
    });
    EXPECT_GT(eliminated, 1400u);
}

} // namespace
} // namespace mf::core
