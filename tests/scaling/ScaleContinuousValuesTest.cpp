/*
 * Checks a change of units in which each continuous value is divided by its absolute tolerance.
 * Uses are multiplied by that tolerance, so equations and observables keep their meaning, while
 * initial values and ranges are divided by it. A parent needs the bundle to learn the tolerances
 * inside its classes.
 */
#include "mfxform/scaling/ScaleContinuousValues.hpp"

#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(ScaleContinuousValues, ScalesEveryUseAndDividesInitialValues)
{
    Model m;
    Expression const x = m.add("x", Continuous(Priority::High, 0.5, 1e-3).withInitialRange(Range(0, 2)));
    Expression const y = m.add("y", Continuous(Priority::None, 2 * x, 1.0));
    Function const gain({path("f")}, 1);
    // The first argument of the transfer function is a bare path and cannot carry a factor, so the
    // whole call is multiplied by 0.001. The last argument is an ordinary use of x and gets its
    // own.
    m.equations(dot(x) + y * m.parameter("p"), y - TransferFunction(x.path(), gain, gain, x));
    m.observable("x", x);

    System const out = ScaleContinuousValues{}(m.system());

    EXPECT_THAT(text(out.values()), ElementsAre("x = Continuous(0.5/0.001, 0/0.001, 2/0.001)",
                                                "y = Continuous(2*(0.001*x)/1)", "p = Parameter(real)"));
    EXPECT_THAT(text(out.equations()),
                ElementsAre("0.001*dot(x) + y*p", "y - 0.001*transfer_function(x, 0.001*x)"));
    EXPECT_THAT(text(out.observables()), ElementsAre("x = 0.001*x"));
    // In the new unit the old tolerance 1e-3 is exactly 1.
    EXPECT_EQ(out.values().at(x.path()).get<Continuous>().abstol(), 1.0);
}

TEST(ScaleContinuousValues, AParentLearnsTheScalesOfItsClasses)
{
    Model part;
    part.add("v", Continuous(Priority::None, 0.0, 0.25));
    Model m;
    m.defineClass("Part", part);
    m.equation(m.instance("a", "Part")["v"] - 1);
    SystemBundleTransformContext context = context_after({"CheckBasic"});

    EXPECT_THAT(text(ScaleContinuousValues{}(m.bundle(), context).topSystem().equations()),
                ElementsAre("0.25*a.v - 1"));
    EXPECT_THROW(ScaleContinuousValues{}(m.system()), std::out_of_range);
}

} // namespace
} // namespace mf::core
