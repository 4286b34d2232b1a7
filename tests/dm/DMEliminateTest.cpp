/*
 * Checks that variables which can be solved for directly turn into intermediates and take their
 * equations with them. Tests that go through eliminated() also compare the solutions before and
 * after; two others call DMEliminate directly with noProvider and look only at the variables that
 * remain.
 */
#include "mfxform/dm/DMEliminate.hpp"

#include "support/RandomNetworks.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

System eliminated(System const& in, bool limitToLowerRH = false)
{
    System out = DMEliminate{wave_provider(), limitToLowerRH}(in);
    EXPECT_TRUE(sameSolutions(in, out));
    return out;
}

TEST(DMEliminate, SolvesWhatHasAConstantCoefficientAndNeedsNoState)
{
    for (bool const parametric : {false, true}) {
        Model m;
        auto const [s, a, b, c] = m.variables("s", "a", "b", "c");
        m.equations((parametric ? m.parameter("k") : 2) * a - 4, b - 3 * a, c - s, dot(s) + s - b);

        System const out = eliminated(m.system());

        // A parameter as the factor of a keeps a in place, and c stays in both passes because it
        // needs the state s.
        EXPECT_EQ(names_of<Intermediate>(out), parametric ? Strings{"b"} : (Strings{"a", "b"}));
        // With b set to 0 the residual is -3 * a; divided by the factor 1 and negated, that is b.
        EXPECT_EQ(text(out.values().at(b.path())), "Intermediate(-((-3*a)/1))");
        EXPECT_THAT(out.equations(), SizeIs(parametric ? 3 : 2));
        EXPECT_EQ(text(out.equations().front()), "dot(s) + s - b");
    }
}

TEST(DMEliminate, LeavesExcludedVariablesAndCanStopAtTheFirst)
{
    Model m;
    auto const [first, observed, delayed, switched, ringed, squared, last] =
        m.variables("first", "observed", "delayed", "switched", "ringed", "squared", "last");
    m.observable("o", 2 * observed, ObservableFlags::Branch);
    // The mode and the echo read each other, so a search through them has to end by itself. No
    // discrete variable lies on this cycle, and ringed is still solved.
    Expression const ring =
        m.mode("ring", gt(m.add("echo", Delayed(Conditional(ref("ring"), 0, 1), 1, 0, 1)), 0));
    Expression const late = m.intermediate("late", m.add("past", Delayed(Time(), 1, 0, 1)));
    m.equations(first - 1, observed - first, delayed - observed - late,
                switched - delayed - Conditional(m.mode("on", gt(m.discrete("d"), 0)), 1, 2),
                ringed - switched - Conditional(ring, 1, 2), squared * squared - ringed, last - squared);

    // An observable reads observed, delayed reaches a Delayed through late, switched reads the
    // discrete d through a mode, and squared is not linear in its equation, so these four stay.
    EXPECT_THAT(names_of<Continuous>(eliminated(m.system())),
                UnorderedElementsAre("observed", "delayed", "switched", "squared"));
    EXPECT_THAT(names_of<Intermediate>(eliminated(m.system(), true)), UnorderedElementsAre("first", "late"));
}

TEST(DMEliminate, SeesADiscreteVariableFromAnywhereOnACycle)
{
    Model m;
    auto const [a, b] = m.variables("a", "b");
    Expression const echo = m.add("echo", Delayed(Conditional(ref("ring"), 0, 1), 1, 0, 1));
    Expression const ring = m.mode("ring", gt(echo + m.discrete("d"), 0));
    // The mode late enters the cycle at echo and reaches d only by way of ring, so b has to stay
    // just as a does.
    m.equations(a - Conditional(ring, 1, 2), b - a - Conditional(m.mode("late", gt(echo, 0)), 1, 2));

    EXPECT_THAT(names_of<Continuous>(DMEliminate{noProvider}(m.system())), ElementsAre("a", "b"));
}

TEST(DMEliminate, LeavesAVariableWhoseCoefficientHasNoInverse)
{
    Model m;
    double const infinity = std::numeric_limits<double>::infinity();
    // One infinite element is enough to keep the whole of v, though its other element could be
    // solved.
    m.equation(column({infinity, 1}) * m.variable("v", zeros(2)) - 1);
    m.equation(infinity * m.variable("s") - 1);

    EXPECT_THAT(names_of<Continuous>(DMEliminate{noProvider}(m.system())), UnorderedElementsAre("v", "s"));
}

TEST(DMEliminate, GivesEachSolutionTheTypeOfItsVariable)
{
    Model m;
    Expression const v = m.variable("v", zeros(3));
    Expression const r = m.variable("r", zeros(1, 3));
    Expression const square = m.variable("square", zeros(2, 2));
    Expression const single = m.variable("single", zeros(1));
    auto const [scalar, zero] = m.variables("scalar", "zero");
    Constant const lower = matrix({{2, 0, 0}, {1, 1, 0}, {0, 3, 1}});
    // Each solution feeds the next: v is 1 2 3 with sum 6, so lower times r is 6 12 18 and r is 3
    // 9 -9. Its sum 3 makes the elements of square add up to -1, which is single, and scalar
    // becomes 0. A solution found in a reshaped form has to get its variable's shape back.
    m.equations(Reshape(v, {1, 3}) - row({1, 2, 3}),
                matrix_product(lower, Reshape(r, {3, 1})) - v * Accum(accum::Id::Sum, v),
                2 * square - matrix({{1, 2}, {3, 4}}) + Accum(accum::Id::Sum, r),
                scalar_index_of(single, 0) - Accum(accum::Id::Sum, square), ToArray(scalar) - single - 1,
                ToArray(zero));

    EXPECT_THAT(eliminated(m.system()).equations(), IsEmpty());
}

TEST(DMEliminate, KeepsTheSolutionsOfGeneratedNetworks)
{
    std::size_t gone = 0;
    for_random_networks(100, [&](System const& system) {
        gone += system.equations().size() - eliminated(system).equations().size();
    });
    EXPECT_GT(gone, 100U);
}

} // namespace
} // namespace mf::core
