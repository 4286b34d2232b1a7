/*
 * Splits the equations of small models into blocks and compares the result with a written-out
 * picture of blocks and leftovers. Hand-made cases go through decomposed(), which sets the
 * options, to outline(), which makes a string of the result. Generated networks have no fixed
 * answer, so expect_partition() counts their equations and variables instead. The last test takes
 * a chosen part out of a system.
 */
#include "mfxform/dm/DMDecompose.hpp"

#include "mfxform/dm/MiniSystem.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "support/RandomNetworks.hpp"
#include "support/Testing.hpp"

#include <sstream>

namespace mf::core {
namespace {

using namespace support;

// The settings go to the copy but the original is run, so they reach the result only through the
// options that the two objects share.
DMDecompose::Decomposition decomposed(System const& system, int flavor, bool postMerge = false)
{
    DMDecompose const decompose(system, {});
    DMDecompose copy = decompose; // it shares the options
    copy.setFlavor(static_cast<DMDecompose::Flavor>(flavor));
    copy.setPostMerge(postMerge);
    return decompose();
}

/// "[0 2: a x'] left 1: y": each clump's equations and variables, and what is left over.
std::string outline(DMDecompose::Decomposition const& result)
{
    std::ostringstream out;
    auto const list = [&](auto const& equations, auto const& variables, auto const& differential) {
        char const* separator = "";
        // The first equation gets an empty separator and later ones a space, while variables bring
        // their own, so empty lists print as a bare colon.
        for (std::size_t const equation : equations)
            out << std::exchange(separator, " ") << equation;
        out << ':';
        for (GeneralValuePath const& variable : variables)
            out << ' ' << variable << (differential.contains(variable) ? "'" : "");
    };
    for (DMDecompose::Clump const& clump : result.clumps) {
        out << '[';
        list(clump.equations, clump.variables, clump.differentialVariables);
        out << "] ";
    }
    out << "left ";
    list(result.equations, result.variables, DMDecompose::Paths());
    return out.str();
}

TEST(DMDecompose, FindsBlocksTheirNonlinearVariablesAndTheirModes)
{
    Model m;
    auto const [a, b, c] = m.variables("a", "b", "c");
    Expression const early = m.mode("early", gt(a, 0));
    m.mode("late", floor(a + c));
    m.mode("idle", gt(m.parameter("p"), 0));
    m.equations(a - 1, Conditional(early, 1, 2) * b + c - a * a, b - c * c);

    auto const result = decomposed(m.system(), DMDecompose::AlgebraicBlocks);

    // Equation 0 fixes a, and early reads nothing else. Equations 1 and 2 both hold b and c and
    // must be solved together, with late reading c. The mode idle needs only a parameter, so no
    // clump takes it.
    EXPECT_EQ(outline(result), "[0: a early] [1 2: b c late] left : idle");
    EXPECT_THAT(result.clumps[0].nonlinear, IsEmpty());
    // Only c * c in equation 2 counts: in equation 1, a is already known from the earlier clump.
    EXPECT_THAT(result.clumps[1].nonlinear, ElementsAre(std::pair(2U, std::vector{c.path()})));
    EXPECT_THAT(result.modes, ElementsAre(std::pair(early.path(), true), std::pair(path("late"), false),
                                          std::pair(path("idle"), true)));
    EXPECT_FALSE(result.singular || result.unsquare);
}

TEST(DMDecompose, EachFlavorBringsBackItsOwnDifferentialEquations)
{
    Model m;
    auto const [x, y, z] = m.variables("x", "y", "z");
    Expression const p = m.parameter("p");
    Expression const hiddenRate = m.intermediate("outer", -m.intermediate("inner", dot(x)));
    // z - x comes first and needs x, which keeps the differential equation from simply being attached.
    Expressions const constant{z - x, y - z, dot(x) - y};
    Expressions const parametric{z - p * x, y - z, dot(x) - y};
    Expressions const nonlinear{z - x, y - z, dot(x) - sin(y)};
    std::string const apart = "[0: z] [1: y] left 2: x";
    std::string const together = "[0 1 2: x' y z] left :";

    // The later rows of flavor 1 probe when the differential equation joins the clump of y. A
    // parameter as the factor of y, or a rate hidden behind two intermediates, still lets it in.
    // It stays out once it also reads z or x, or when the clump's own equation reads x, as in y -
    // z * sin(x).
    struct Case {
        Expressions equations;
        int flavor;
        bool postMerge;
        std::string expected;
    } const cases[] = {
        {constant, 0, false, apart},
        {constant, 9, false, apart},
        {constant, 1, false, apart},
        {constant, 2, false, apart},
        {parametric, 2, false, together},
        {nonlinear, 3, false, together},
        {constant, 4, false, together},
        {nonlinear, 4, false, apart},
        {constant, 0, true, "[0 1 2: z y x'] left :"},
        {nonlinear, 0, true, apart},
        {{z - 1, y - z, dot(x) - p * y}, 1, false, "[0: z] [1 2: y x'] left :"},
        {{z - 1, y - z, hiddenRate - y}, 1, false, "[0: z] [1 2: y x'] left :"},
        {{z - 1, y - z, dot(x) - y - z}, 1, false, apart},
        {{z - 1, y - z, dot(x) - y * x}, 1, false, apart},
        {{z - 1, y - z * sin(x), dot(x) - y}, 1, false, apart},
        {{z - 1, dot(x) - z, dot(x) + dot(y)}, 1, false, "[0: z] left 1 2: x y"},
        {{dot(x) - y, dot(y) - z, dot(z)}, 4, true, "left 0 1 2: x y z"},
    };
    for (Case const& c : cases) {
        Model model = m;
        for (Expression const& residual : c.equations)
            model.equation(residual);
        EXPECT_EQ(outline(decomposed(model.system(), c.flavor, c.postMerge)), c.expected)
            << "flavor " << c.flavor << model.system();
    }
}

TEST(DMDecompose, SaysWhenThereIsNoProperDecomposition)
{
    Model singular;
    auto const [a, b] = singular.variables("a", "b");
    singular.mode("m", gt(a, b));
    singular.equations(a - 1, a - 2);
    auto const result = decomposed(singular.system(), 0);
    // Two equations face two variables, so the count is right, but both fix a and neither holds b.
    EXPECT_TRUE(result.singular && !result.unsquare && result.modes.empty());

    // One differential equation comes back, with two states.
    Model lopsided;
    auto const [x, y, z] = lopsided.variables("x", "y", "z");
    lopsided.equations(z - x, dot(x) + dot(y) - z, dot(y) - sin(y));
    EXPECT_FALSE(decomposed(lopsided.system(), 0).unsquare);
    // Equation 1 comes back while the nonlinear equation 2 stays behind, so equations 0 and 1 face
    // z and the rates of x and y. The result is then empty, so test unsquare before using the
    // clumps.
    auto const refused = decomposed(lopsided.system(), 4);
    EXPECT_TRUE(refused.unsquare && refused.singular);
    EXPECT_EQ(outline(refused), "left :");
}

// Counts with multisets, so that an equation or variable listed twice fails just like a missing
// one. With isOrdered, a clump may read only leftovers, its own variables and those of earlier
// clumps, which is why known grows clump by clump before the equations are searched.
void expect_partition(System const& system, DMDecompose::Decomposition const& result, bool isOrdered)
{
    std::multiset<std::size_t> equations(result.equations.begin(), result.equations.end());
    std::multiset<GeneralValuePath> known(result.variables.begin(), result.variables.end());
    UsedValues const search(all_propagator(system), system_selector<true, Continuous>(system));
    for (DMDecompose::Clump const& clump : result.clumps) {
        equations.insert(clump.equations.begin(), clump.equations.end());
        known.insert(clump.variables.begin(), clump.variables.end());
        for (std::size_t const e : clump.equations)
            for (GeneralValuePath const& used : search(system.equations()[e].expression()))
                EXPECT_TRUE(!isOrdered || known.contains(used)) << used << " in equation " << e;
    }
    for (std::size_t e = 0; e < system.equations().size(); ++e)
        EXPECT_EQ(equations.count(e), 1U) << e;
    for (std::string const& name : names_of<Continuous>(system))
        EXPECT_EQ(known.count(path(name)), 1U) << name;
}

TEST(DMDecompose, PartitionsGeneratedNetworksUnderEveryFlavor)
{
    std::size_t checked = 0;
    for_random_networks(100, [&](System const& system) {
        DMDecompose decompose(system, {});
        for (int option = 0; option < 10; ++option) {
            // Options 0 to 9 run through flavors 0 to 4, without and with the post merge. Options
            // 0 and 6, the unmerged flavors 0 and 3, are the ones also checked for order.
            decompose.setFlavor(static_cast<DMDecompose::Flavor>(option / 2));
            decompose.setPostMerge(option % 2);
            if (auto const result = decompose(); !result.unsquare) {
                expect_partition(system, result, option == 0 || option == 6);
                ++checked;
            }
        }
    });
    EXPECT_GT(checked, 500U);
}

TEST(MiniSystem, TakesTheChosenEquationsAndAllThatTheyNeed)
{
    Model m;
    auto const [x, z, other] = m.variables("x", "z", "other");
    m.variable("chosen", m.parameter("p"));
    m.equations(other, x - m.intermediate("a", z), m.instance("i", "Part")["v"]);

    auto const [values, equations] = MiniSystem(m.system())({path("chosen")}, {1, 1});

    // Values come after those they need, z before a and p before chosen. Equation 1 was asked for
    // twice and is given twice, but its values appear once.
    EXPECT_THAT(names(values), ElementsAre("z", "a", "p", "chosen", "x"));
    EXPECT_THAT(text(equations), ElementsAre("x - a", "x - a"));
    // Index 2 is within the three equations, but that one reads v of an instance whose class Part
    // the model does not define.
    EXPECT_THROW(MiniSystem(m.system())({}, {2}), qvf::BadGet);
}

} // namespace
} // namespace mf::core
