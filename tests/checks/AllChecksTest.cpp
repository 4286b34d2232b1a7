/*
 * Runs nine model checkers over the same models and compares what they refuse. Each test builds
 * its models, often through a Sketch, and in most cases hands the bundle to objections, which
 * turns failures into lines such as "Basic: UndefinedValue". Valid bundles must yield no line, and
 * damaged ones must still bring all nine checkers to an end. The last tests use very deep or
 * heavily shared expressions, on which a walk that recurses per level or revisits shared nodes
 * would overflow the stack or not finish.
 */
#include "mfxform/checks/CheckBasic.hpp"
#include "mfxform/checks/CheckCommon.hpp"
#include "mfxform/checks/CheckContinuous.hpp"
#include "mfxform/checks/CheckDer.hpp"
#include "mfxform/checks/CheckInbound.hpp"
#include "mfxform/checks/CheckMassMatrix.hpp"
#include "mfxform/checks/CheckPhasor.hpp"
#include "mfxform/checks/CheckRF.hpp"
#include "mfxform/checks/UnsquareBlocks.hpp"

#include "Refusal.hpp"
#include "support/Circuits.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

/// What the checkers say that do not pass the bundle. Each runs, whatever the others have found.
Strings objections(SystemBundle const& bundle, SystemBundleTransformContext& context)
{
    Strings found;
    // Arguments bind as lvalue references, so one and the same context passes from check to check
    // and gathers what they record in it.
    auto const run = [&](std::string const& name, auto const& check, auto&... arguments) {
        if (Failure const failure = failure_of([&] { check(arguments...); }); !failure.id.empty())
            found.push_back(name + ": " + failure.id);
    };
    run("Inbound", CheckInbound{}, bundle, context);
    run("Basic", CheckBasic{noProvider}, bundle, context);
    run("Unsquare", UnsquareBlocks{noProvider}, bundle, context);
    run("Der", CheckDer{}, bundle, context);
    run("Common", CheckCommon{}, bundle, context);
    run("Phasor", CheckPhasor{}, bundle, context);
    // The last three take a single system, so they see only the top one and leave nothing in the
    // context.
    run("MassMatrix", CheckMassMatrix({}, noProvider), bundle.topSystem());
    run("Continuous", CheckContinuous{}, bundle.topSystem());
    run("RF", CheckRF{}, bundle.topSystem());
    return found;
}

Strings objections(SystemBundle const& bundle)
{
    SystemBundleTransformContext context;
    return objections(bundle, context);
}

// The callback runs first and may add variables, classes or events of its own; what it returns
// becomes the last equation.
SystemBundle ode(std::function<Expression(Sketch&)> const& residual)
{
    Sketch m;
    m.equation(residual(m));
    return m.bundle();
}

TEST(AllChecks, PassValidModels)
{
    Model series;
    series.defineClass("Resistor", resistor_class());
    Instance const a = series.instance("a", "Resistor", {{"R", 2}});
    Instance const b = series.instance("b", "Resistor", {{"R", series.parameter("load")}});
    // Each resistor brings two variables and one equation, so with these two there are four of
    // each and UnsquareBlocks has nothing to report.
    series.equations(a["v"] + b["v"] - 5, a["i"] - b["i"]);

    // The factor of dot(x) may depend on x and may differ between branches, as each branch stays
    // affine in dot(x). NAN is a float, and adding 0.0 makes it a double. The variable of zeros(0)
    // and its equation hold no scalars, so that model stays square.
    for (SystemBundle const& bundle : {
             ode([](Sketch& m) { return (1 + pow(m.x, 2)) * dot(m.x) + m.x; }),
             ode([](Sketch& m) { return Conditional(gt(m.x, 0), dot(m.x) + 1, 2 * dot(m.x) - m.u); }),
             ode([](Sketch& m) { return dot(m.x) + m.x * (NAN + 0.0); }),
             ode([](Sketch& m) { return m.equation(m.variable("none", zeros(0))), m.x; }),
             series.bundle(),
             SystemBundle(rc_ladder(30)),
             SystemBundle(),
         }) {
        SystemBundleTransformContext context;
        EXPECT_THAT(objections(bundle, context), IsEmpty()) << bundle;
        // ElementsAre also fixes the order, which is that of the calls in objections.
        // UnsquareBlocks and CheckPhasor get the context too but leave no key.
        EXPECT_THAT(context.dependencyContext(),
                    ElementsAre(testing::Key("CheckInbound"), testing::Key("CheckBasic"),
                                testing::Key("CheckDer"), testing::Key("CheckCommon")));
    }
}

TEST(AllChecks, EndOnDamagedModelsAndCheckBasicSaysWhy)
{
    // Loop holds an instance of Loop, so expanding the classes would never end.
    auto const selfContaining = [](Sketch& m) {
        Model body;
        body.equation(body.variable("y") - body.instance("inner", "Loop")["y"]);
        m.defineClass("Loop", body);
        return m.x - m.instance("outer", "Loop")["y"];
    };
    // w is defined through v and v through w. The event, the comparison and two operands of the
    // Delay all lead into the cycle.
    auto const cycle = [](Sketch& m) {
        Expression const w = m.intermediate("w", m.intermediate("v", ref("w") * dot(m.x)) + m.x);
        m.event(when(w, {}));
        return eq(w, 0) + Delay(w, w, 0);
    };
    std::pair<std::string, SystemBundle> const cases[] = {
        {"UndefinedValue", ode([](Sketch& m) { return m.x + ref("ghost") * dot(m.x); })},
        {"UndefinedValue", ode([](Sketch& m) { return m.x + dot(m.inside("ghost")); })},
        {"TypeMismatch", ode([](Sketch& m) { return (dot(m.x) + zeros(2)) * zeros(3) + m.x; })},
        {"TypeMismatch", ode([](Sketch& m) {
             return ScalarIndex(zeros(2), {Join({m.x, dot(m.x)})});
         })},
        {"UnknownExternalFunction", ode([](Sketch& m) { return ExternalCall("f", {m.x}) * dot(m.x); })},
        {"CyclicDefinition", ode(cycle)},
        {"CyclicDefinition", ode([](Sketch& m) { return m.x + m.variable("y", ref("y")); })},
        {"CyclicSubsystemClasses", ode(selfContaining)},
    };
    for (auto const& [id, bundle] : cases) {
        SystemBundleTransformContext context;
        // Other checkers may object as well, so only the line of CheckBasic is required.
        EXPECT_THAT(objections(bundle, context), Contains("Basic: " + id)) << bundle;
        // The key stands for a pass and must be absent after a failure.
        EXPECT_FALSE(context.dependencyContext().contains("CheckBasic"));
    }
}

TEST(AllChecks, CopeWithDepthAndSharing)
{
    Sketch shared;
    // The floor keeps the eq below from comparing a continuous variable, which CheckPhasor
    // refuses.
    Expression e = ScalarIndex(shared.parameter("v", Type::array({2, 1})), {1}) * floor(shared.x);
    // Each level holds the one before it twice, so 60 levels give 2^60 paths to the ScalarIndex at
    // the bottom.
    for (int level = 0; level < 60; ++level)
        e = shared.at("Level", e) + e;
    shared.equation(e * dot(shared.x) + eq(e, 0));
    shared.mode("m", e);
    EXPECT_THAT(objections(shared.bundle()), IsEmpty());
    // The index is reached 2^60 times from each of three uses: the factor of dot(x), the eq and
    // the mode. 3 * 2^60 still fits into 64 bits.
    EXPECT_EQ(CheckBasic{noProvider}.test(shared.system()), std::uint64_t{3} << 60);

    Sketch deep;
    e = dot(deep.x) + ScalarIndex(ToArray(deep.x), {0});
    for (int level = 0; level < 100'000; ++level)
        e = -e;
    deep.equation(e);
    EXPECT_THAT(objections(deep.bundle()), IsEmpty());

    EXPECT_THAT(objections(SystemBundle(intermediate_chain(100'000))), IsEmpty());
}

TEST(AllChecks, FindEveryUseOfAnEdgeAtTheEndOfALongChain)
{
    std::size_t const length = 30'000;
    Sketch m;
    Expression w = Edge(m.d);
    // Equation k reaches the Edge through k + 1 intermediates. Following the chain anew for each
    // equation would take 30,000 * 30,001 / 2 steps, about 450 million.
    for (std::size_t k = 0; k < length; ++k) {
        w = m.intermediate("w" + std::to_string(k), w + m.x);
        m.equation(m.at("Use", w));
    }
    Failure const failure = failure_of([&] { CheckBasic{noProvider}(m.system()); });
    EXPECT_EQ(failure.id, "InstantaneousOperatorFound");
    // One cause per equation: the definitions that pass the Edge along add none.
    EXPECT_EQ(failure.causes.size(), length);
}

} // namespace
} // namespace mf::core
