/*
 * Tests the search for differential variables and dynamic equations, and the extraction of a
 * scalar factor from a constant coefficient. Small systems are built with `Model`, and the results
 * compared with expected sets, flags and factors. The order of definitions matters in the first
 * two tests, where intermediates refer to one that is defined later.
 */
#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/values/FindDifferential.hpp"
#include "mfxform/values/ScalarFactor.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

TEST(FindDifferential, FindsDerivativesOutsideIntegralsAndDelays)
{
    Model m;
    auto const [observed, delayed, filtered, plain] = m.variables("observed", "delayed", "filtered", "plain");
    m.variable("integral", 0.0, {MFFlagStrings::integFlag()});
    m.observable("o", dot(observed));
    Function const gain({path("f")}, 1);
    // `late` is defined only after `early`, which refers forward to it. Hence the expected flags
    // differ: the equation `early` is false, while `shared`, with the same reference, is true.
    Expression const shared = ref("late") + 1;
    Expression const early = m.intermediate("early", shared * 2);
    // The delay keeps `delayed` out of the differential variables, yet `shared`, which reaches it,
    // is still dynamic.
    m.intermediate("late", Delay(dot(delayed), 1, 0));
    m.equations(plain, early, shared, m.intermediate("after", shared),
                TransferFunction(filtered.path(), gain, gain, 0));

    DifferentialInfo info = findDifferential(m.system());

    EXPECT_THAT(info.differentialVariables, UnorderedElementsAre(path("observed"), path("filtered")));
    EXPECT_THAT(info.dynamicEquations, ElementsAre(false, false, true, true, true));
    // No derivative of `integral` appears, so it joins the set by its flag alone.
    findIntegFlagged(info.differentialVariables, m.system());
    EXPECT_THAT(info.differentialVariables,
                UnorderedElementsAre(path("observed"), path("filtered"), path("integral")));
}

TEST(FindDifferential, ForgetsWhatItRememberedOfAnIntermediateThatTurnsOutDynamic)
{
    Model m;
    auto const [x, y] = m.variables("x", "y");
    m.intermediate("first", dot(x));
    // `shared` is first met inside `early`, before `late` is known to be dynamic. An answer
    // remembered from then would make the first equation false.
    Expression const shared = ref("late") + y;
    m.intermediate("early", shared * 2);
    m.intermediate("late", dot(y));
    m.equations(shared, y - x);

    EXPECT_THAT(findDifferential(m.system()).dynamicEquations, ElementsAre(true, false));
}

TEST(FindDifferentialDeathTest, RefusesAnUnloweredDerivative)
{
    Model m;
    // `der` leaves a Der operator in the equation, which the search does not accept, whereas the
    // other tests use `dot`.
    m.equation(der(m.variable("x")));
    EXPECT_DEATH(findDifferential(m.system()), "precondition violated: Der operator remains");
}

TEST(ScalarFactor, AcceptsOnlyAFiniteMultipleOfTheIdentity)
{
    Model m;
    Var const scalar(m.variable("x").path());
    Var const vector(m.variable("v", zeros(2)).path());
    auto const typeOf = system_types(m.system(), noProvider).symbolTypeFcn();
    // The negative zero must count as zero off the diagonal.
    Constant const twice = matrix({{2, -0.0}, {0, 2}});

    // An empty factor means refusal. Both reshapes hold the same four numbers, but only 2x1x2x1
    // still pairs rows with columns as the identity does. Entries 3 and 4 disagree, and an empty
    // array has no factor to give.
    struct Case {
        Constant coefficient;
        Var variable;
        std::optional<double> factor;
    } const cases[] = {{Constant(2.5), Var(Time()), 2.5},
                       {column({3, 3}), scalar, 3},
                       {twice, vector, 2},
                       {twice.reshaped(ArraySize::keepingRank({2, 1, 2, 1})), vector, 2},
                       {twice.reshaped(ArraySize::keepingRank({2, 1, 1, 2})), vector, {}},
                       {column({3, 4}), scalar, {}},
                       {zeros(0), scalar, {}},
                       {Constant(1), scalar, {}},
                       {Constant(2.0), vector, {}},
                       {matrix({{2, 1}, {0, 2}}), vector, {}},
                       {Constant(HUGE_VAL), scalar, {}},
                       {Constant(std::nan("")), scalar, {}}};
    for (Case const& c : cases)
        EXPECT_EQ(extract_scalar_factor(c.coefficient, typeOf, c.variable), c.factor) << c.coefficient;
    EXPECT_THROW(extract_scalar_factor(twice, typeOf, Var(path("v"), 1)), qvf::BadGet);
}

} // namespace
} // namespace mf::core
