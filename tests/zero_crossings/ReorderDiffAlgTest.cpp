/*
 * Checks how ReorderDiffAlg orders variables and equations by their derivatives, which count
 * mismatches it reports, and that it copes with very deep and heavily shared expressions. Each
 * test builds a Model, runs the transform on its system or bundle, and compares names, equations
 * or failure data.
 */
#include "mfxform/zero_crossings/ReorderDiffAlg.hpp"

#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(ReorderDiffAlg, PutsTheDifferentialPartFirst)
{
    Flags const timed{MFFlagStrings::timeFlag()};
    Model m;
    auto const [a, x, y] = m.variables("a", "x", "y");
    Expression const w = m.intermediate("w", dot(x) + dot(y));
    Expression const t = m.variable("t", 0.0, timed);
    Expression const k = m.intermediate("k", 2 * m.parameter("p"));
    // A derivative inside a condition does not make an equation differential. dot(a) occurs only
    // in the first condition, so that equation and a itself are expected in the algebraic part,
    // which gives the order 3, 1, 2, 0 below.
    m.equations(Conditional(gt(dot(a), 0), a, k), w, Conditional(gt(a, 0), w, dot(y) - dot(x)));
    m.equation(dot(t) - 1, timed);

    System const out = ReorderDiffAlg{noProvider}(m.system());

    auto const in = m.system().equations();
    EXPECT_THAT(names(out.values()), ElementsAre("p", "k", "t", "x", "y", "a", "w"));
    EXPECT_THAT(out.equations(), ElementsAre(in[3], in[1], in[2], in[0]));

    SystemBundleTransformContext context;
    EXPECT_EQ(ReorderDiffAlg{noProvider}(m.bundle(), context), m.bundle());
    EXPECT_THAT(context.dependencyContext(), IsEmpty());
}

TEST(ReorderDiffAlg, ReportsCountsThatDoNotMatch)
{
    Model m;
    Origin const place = m.origin("Place");
    auto const [x, y] = m.variables("x", "y");
    Expression const u = m.add("u", Continuous(Priority::None, zeros(2), 1e-6, {}, m.origin("U")));
    struct Case {
        Expressions equations;
        std::string id;
        Strings causes;
    };
    // In the last case the totals agree, three scalar equations for three scalar derivatives, but
    // u has two elements and only one equation for them, so the cause points to U.
    Case const cases[] = {
        {{Conditional(Tag(gt(x, 0), place), dot(x), dot(y))},
         "InconsistentDifferentialVariablesInConditional",
         {"at Place"}},
        {{u - Tag(dot(x), place)}, "InsufficientNumberOfDifferentialVariables", {"at Place"}},
        {{dot(x) + dot(y)}, "DifferentNumberOfDifferentialEquationsAndVariables", {}},
        {{scalar_index_of(dot(u), 0), dot(x), 2 * dot(x)},
         "InsufficientNumberOfDifferentialEquations",
         {"VariableDeclaration() at U"}},
    };
    for (Case const& c : cases) {
        Model model = m;
        for (Expression const& e : c.equations)
            model.equation(e);
        SystemBundleTransformContext context;
        Failure const failure = failure_of([&] { ReorderDiffAlg{noProvider}(model.bundle(), context); });
        EXPECT_EQ(failure.id, c.id);
        EXPECT_EQ(failure.causes, c.causes);
    }
    m.equation(der(x));
    EXPECT_DEATH(ReorderDiffAlg{noProvider}(m.system()), "All derivatives are required to be expanded");
}

TEST(ReorderDiffAlg, CopesWithDepthAndSharing)
{
    Model m;
    Expression all = dot(m.variable("x"));
    for (int k = 0; k < 100'000; ++k) {
        Expression const rate = dot(m.variable("x" + std::to_string(k)));
        m.equation(rate);
        all = m.intermediate("w" + std::to_string(k), all + rate);
    }
    // Sixty doublings give 2^60 paths through shared nodes, so a walk that revisits them would not
    // finish in practice.
    for (int level = 0; level < 60; ++level)
        all = all + all;
    m.equation(all);

    // Positions 0 to 100,000 hold x and x0 to x99999, so the first intermediate follows at
    // 100,001.
    EXPECT_EQ(ReorderDiffAlg{noProvider}(m.system()).values().nth(100'001).first, path("w0"));
}

} // namespace
} // namespace mf::core
