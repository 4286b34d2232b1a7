/*
 * Checks that Regularization trades an equation that follows from the others for a new one where
 * currents are not determined. The new equation is built from the observables flagged as Branch
 * and picks the solution with the smallest sum of their squares. Circuits with parallel sources
 * show the effect in a simulation. The fixture then pins down the exact equations, which variables
 * may be moved, how many elements are exchanged, and what is refused or left alone.
 */
#include "mfxform/zero_crossings/Regularization.hpp"

#include "mfxform/scaling/ApplyJacobianScaling.hpp"

#include "support/Circuits.hpp"
#include "support/Simulation.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

constexpr auto branch = ObservableFlags::Branch;

// Both sources fix the voltage of node 1, so the circuit determines the sum of their currents but
// not how it is shared.
System parallel_sources(double first, double second)
{
    Circuit circuit;
    circuit.observable("first", circuit.voltageSource("A", 1, Circuit::ground, first).i, branch, "A");
    circuit.observable("second", circuit.voltageSource("B", 1, Circuit::ground, second).i, branch, "A");
    circuit.resistor("R", 1, Circuit::ground, 2);
    return circuit.connect();
}

TEST(Regularization, EqualSourcesShareTheLoad)
{
    System const in = parallel_sources(5, 5);
    // The redundancy must be found in the scaled equations too, where the two sources need not
    // look alike.
    for (System const& system : {in, ApplyJacobianScaling{noProvider}(in)}) {
        Simulation run(Regularization{noProvider}(system));
        // 5 across the resistance of 2 draws 2.5, and each source carries half of it.
        EXPECT_NEAR(run.advanceTo(1).observe("first"), -1.25, 1e-9);
        EXPECT_NEAR(run.observe("second"), -1.25, 1e-9);
    }
    // Sources of 5 and 6 contradict each other, so neither equation follows from the other and the
    // system comes back unchanged.
    EXPECT_EQ(Regularization{noProvider}(parallel_sources(5, 6)), parallel_sources(5, 6));
}

/// v is stated twice, and of i and j only the sum is known.
struct RegularizationTest : testing::Test {
    Model m;
    Expression v = m.variable("v"), i = m.variable("i"), j = m.variable("j"), x = m.variable("x");

    RegularizationTest()
    {
        // The second equation is twice the first. Lowering i and raising j by the same amount
        // leaves the third as it is, and this is the direction in which the solution is free.
        m.equations(v - 5, 2 * v - 10, i + j - v);
        m.observable("first", i, branch);
    }

    static Strings equations(Model const& model, bool extend = false)
    {
        Regularization transform(noProvider);
        transform.extend(extend);
        return text(transform(model.system()).equations());
    }
};

TEST_F(RegularizationTest, WritesTheNewEquationInSiUnits)
{
    Expression const w = m.intermediate("w", j + 3 * m.input("u") - 4);
    m.observable("second", w - Time(), branch, "kA");
    m.observable("ignored", sin(j));

    System const out = Regularization{noProvider}(m.system());

    // Along the free direction i changes by -1 and j by +1. The second observable is in kA, so its
    // factor 1000 enters squared as 1e6, and 3 * u and -4 grow to 3e6 and -4e6. The observable
    // without the Branch flag plays no part, though it is not linear in j.
    EXPECT_THAT(out.equations(), ElementsAre(Equation(v - 5), Equation(i + j - v),
                                             Equation(-1 * i + 1e6 * j + 3e6 * ref("u") - 1e6 * Time() - 4e6,
                                                      {MFFlagStrings::nodalFlag()})));
    // Putting the old equations back restores the input, so nothing else was changed.
    EXPECT_EQ(out.withEquations(m.system().equations()), m.system());
}

TEST_F(RegularizationTest, MovesOnlyVariablesThatEnterLinearly)
{
    Expression const p = m.parameter("p");
    struct Case {
        Expression equation;
        bool extend;
        bool isRegularized;
    };
    // Each case adds a fourth equation. Shifting i against j leaves i + j alone but changes dot(x)
    // + i, so the latter prevents the exchange. So does an equation that holds i and j beside
    // sin(x) or p * x, or one with the derivative of i. The derivative of x does no harm, even
    // squared. With extend, p * x - v is accepted as well.
    Case const cases[] = {
        {sin(x) - v, false, true},
        {sin(x) - i - j, false, false},
        {x - Conditional(m.mode("on", gt(i, 0)), 1, 2), false, false},
        {dot(x) + i + j, false, true},
        {dot(x) + i, false, false},
        {dot(x) + p * x, false, true},
        {dot(x) + p * x + i + j, false, false},
        {dot(i) + x, false, false},
        {dot(x) * dot(x) + i + j, false, true},
        {dot(i) * dot(i) + x, false, false},
        {p * x - v, false, false},
        {p * x - v, true, true},
        {p * x - i - j, true, false},
    };
    for (auto const& [equation, extend, isRegularized] : cases) {
        Model model = m;
        model.equation(equation);
        // 2 * v - 10 goes, and the new equation is put at the end.
        Strings const regularized{"v - 5", "i + j - v", text(equation), "-1*i"};
        EXPECT_EQ(equations(model, extend), isRegularized ? regularized : text(model.system().equations()));
    }
}

TEST(Regularization, KeepsAnEquationThatIsNonlinearInADot)
{
    Model m;
    Expression const x = m.variable("x");
    // Squaring the derivative does not make this equation redundant, so it must not be traded for
    // one on the observable.
    m.equation(dot(x) * dot(x));
    m.observable("current", x, branch);
    EXPECT_EQ(Regularization{noProvider}(m.system()), m.system());
}

TEST_F(RegularizationTest, RemovesAsManyElementsAsItAdds)
{
    Model surplus = m;
    surplus.equation(3 * v - 15);
    // Two equations are redundant here, but there is one free direction to fill, so 3 * v - 15
    // stays.
    EXPECT_THAT(equations(surplus), ElementsAre("v - 5", "i + j - v", "3*v - 15", "-1*i"));

    Expression const a = m.variable("a", zeros(2));
    m.observable("array", a, branch);
    // Now the free directions outnumber the redundant equations: just one can be exchanged, and
    // both elements of a stay undetermined.
    EXPECT_THAT(equations(m), ElementsAre("v - 5", "i + j - v", "-1*i"));

    // With x = 0 and v = 5 the middle element says nothing new and is taken out of the array. It
    // makes room for a second new equation, on a[1], since a[0] is fixed by the last element.
    m.equation(Concatenate({x, v - 5 + x, scalar_index_of(a, 0)}, 0));
    EXPECT_THAT(equations(m),
                ElementsAre("v - 5", "i + j - v", "take([x; v - 5 + x; a[0]], [0; 2])", "-1*i", "1*a[1]"));
}

TEST(Regularization, LeavesInterfacesToTheSystemsAroundThem)
{
    Model body;
    Expression const pin = body.variable("pin", 0.0, {MFFlagStrings::interfaceFlag()});
    // This equation says nothing about pin, but pin is an interface and gets its value from the
    // system around it, so the class must stay as it is.
    body.equation(0 * pin);
    body.observable("current", pin, branch);
    Model m;
    m.defineClass("Body", body);
    Expression const outer = m.instance("b", "Body")["pin"], i = m.variable("i");
    m.equations(outer - 1, outer - 1);
    m.observable("current", i - 2 * outer, branch);

    SystemBundleTransformContext context;
    SystemBundle const out = Regularization{noProvider}(m.bundle(), context);

    // One of the two equal equations makes way for the equation that determines i.
    EXPECT_THAT(text(out.topSystem().equations()), ElementsAre("b.pin - 1", "1*i - 2*b.pin"));
    EXPECT_EQ(out.subsystems(), m.bundle().subsystems());
}

TEST_F(RegularizationTest, RefusesANonlinearBranchObservable)
{
    // p * j is refused too, although it is linear in j, because its factor is a parameter and not
    // a number.
    for (Expression const& e : {i * j, m.parameter("p") * j, dot(x)}) {
        Model model = m;
        model.observable("second", e, branch);
        EXPECT_THROW(equations(model), Regularization::NonlinearBranchObservable) << e;
    }
}

TEST_F(RegularizationTest, CopesWithDepthAndSharing)
{
    Expression chain = v, sum = v, shared = v;
    for (int k = 0; k < 100'000; ++k) {
        chain = m.intermediate("w" + std::to_string(k), chain + 1);
        sum = sum + v;
    }
    // Adds v to itself 2^60 times over in 60 shared nodes, so the coefficient has to be computed
    // once per node.
    for (int level = 0; level < 60; ++level)
        shared = shared + shared;
    m.equations(x - chain, m.variable("y") - sum, m.variable("z") - shared);

    // x, y and z are each fixed by an equation of their own, so the free direction is still that
    // of i and j.
    EXPECT_EQ(text(Regularization{noProvider}(m.system()).equations().back()), "-1*i");
}

} // namespace
} // namespace mf::core
