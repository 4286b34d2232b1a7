/*
 * Runs the two transformation pipelines on small models and checks which steps they take, in which
 * order, and what their options change. Most tests install a hook that receives the name of a step
 * and a callable for it, so that a test can list, drop or guard steps from outside. The context
 * handed to a run is a second witness, because steps leave records in it. The later tests also
 * change global switches under guard objects, and pass a context filled by one pipeline on to the
 * other.
 */
#include "mfxform/drivers/BasicXform.hpp"
#include "mfxform/drivers/ContinuousXform.hpp"
#include "mfxform/index_reduction/IndexReductionMessenger.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/Circuits.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

#include <iostream>

namespace mf::core {
namespace {

using namespace support;

/// The steps that an action hands to the hook, without the prefix that they must have.
std::string steps_of(std::string const& prefix, FunctionRef<void()> action)
{
    std::string steps;
    // The guard needs a name: a temporary would end before the action runs, and the hook with it.
    AtExit const hook = instrumented_by([&](auto const& name, auto const& step) {
        EXPECT_TRUE(name.str().starts_with(prefix)) << name;
        steps += (steps.empty() ? "" : " ") + name.str().substr(prefix.size());
        // The hook decides whether a step runs at all, so without this call the names would be
        // listed and the model left untouched.
        step();
    });
    action();
    return steps;
}

// Joins the names of the records in the order in which the context yields them, which the tests
// compare with the order of the steps.
std::string records_of(SystemBundleTransformContext const& context)
{
    std::string records;
    for (auto const& [name, data] : context.dependencyContext())
        records += (records.empty() ? "" : " ") + name;
    return records;
}

TEST(BasicXform, RunsAndRecordsItsStepsAsTheOptionsSay)
{
    // The trailing blank lets the rest of a case be appended as it stands.
    std::string const lowering = "ParametricHoisting LowerEvents LowerAssertions LowerDers CheckDer "
                                 "ResolvePriority ReduceDotOrder IntegTransform ";
    // Each case gives the steps after IntegTransform. Diagnostics drop the three eliminations and
    // FlushConstantAsserts, avoiding nonlinear observables drops OutputVarElim alone, and scaling
    // puts ScaleContinuousValues right before CheckCommon.
    struct Case {
        bool forDiagnostics, avoidNonlinearObservables, scale;
        std::string rest;
    } const cases[] = {
        {false, false, false, "PsVarElim EqualVarElim FlushConstantAsserts OutputVarElim CheckCommon"},
        {false, false, true,
         "PsVarElim EqualVarElim FlushConstantAsserts OutputVarElim ScaleContinuousValues CheckCommon"},
        {false, true, false, "PsVarElim EqualVarElim FlushConstantAsserts CheckCommon"},
        {true, false, false, "CheckCommon"},
        {true, true, true, "ScaleContinuousValues CheckCommon"},
    };
    for (Case const& c : cases) {
        BasicXform pipeline;
        pipeline.forDiagnostics(c.forDiagnostics);
        pipeline.avoidNonlinearObservables(c.avoidNonlinearObservables);
        pipeline.scaleContinuousValues(c.scale);
        // A new context for each case, so that the records compared below come from one run.
        SystemBundleTransformContext context;

        EXPECT_EQ(steps_of("BasicXform.",
                           [&] { pipeline(SystemBundle(rc_ladder(10, 1.0, Stage::Inbound)), context); }),
                  "CheckInbound CheckBasic UnsquareBlocks RemoveUnusedValues InlineBundleParameters " +
                      lowering + c.rest);
        // UnsquareBlocks and InlineBundleParameters run but leave no record, so this list is
        // shorter than the list of steps.
        EXPECT_EQ(records_of(context), "CheckInbound CheckBasic RemoveUnusedValues " + lowering + c.rest);
    }
}

TEST(BasicXform, PassesItsOptionsDown)
{
    Model m;
    auto const [x, y] = m.variables("x", "y");
    m.equations(der(x) + x, y - Integ(x, 1));
    m.check(model_assert(logical_constant(false), "Never", AssertType::Warning));
    BasicXform pipeline;
    std::vector<qvf::Message> warnings;
    AtExit const collector = collecting_warnings(warnings);

    EXPECT_THAT(text(pipeline(m.system())), HasSubstr("delay("));
    pipeline.ignoreConstantAsserts(true);
    // By default the Integ turns into an expression with delay(, while KeepWindow leaves integ( in
    // the text.
    pipeline.integTransformMode(IntegTransform::TransformMode::KeepWindow);
    EXPECT_THAT(text(pipeline(m.system())), HasSubstr("integ("));
    // One warning for two runs: the first reports the false assertion, the second has been told to
    // ignore it.
    EXPECT_THAT(warnings, SizeIs(1));

    Function const gain({path("f")}, 1);
    m.equation(m.variable("z") - TransferFunction(x.path(), gain, gain, 0));
    // An empty id stands for a run that did not fail, so the transfer function passes until the
    // option forbids it.
    EXPECT_EQ(failure_of([&] { pipeline(m.system()); }).id, "");
    pipeline.disallowTransferFunctions(true);
    EXPECT_EQ(failure_of([&] { pipeline(m.system()); }).id, "TransferFunctionDisallowed");
}

TEST(BasicXform, LeavesEveryStepToTheHook)
{
    System const ladder = rc_ladder(10, 1.0, Stage::Inbound);
    {
        // A hook that never calls its step turns the whole pipeline into the identity.
        AtExit const hook = instrumented_by([](auto const&, auto const&) {});
        EXPECT_EQ(BasicXform{}(ladder), ladder);
    }
    // This hook removes itself and still runs the step it was given. The next step then meets an
    // empty hook, whose call throws std::bad_function_call, so the context holds the record of
    // CheckInbound alone.
    AtExit const hook = instrumented_by([](auto const&, auto const& step) {
        qvf::get_InstrumentManager().instrument({});
        step();
    });
    SystemBundleTransformContext context;
    EXPECT_THROW(BasicXform{}(SystemBundle(ladder), context), std::bad_function_call);
    EXPECT_EQ(records_of(context), "CheckInbound");
}

TEST(BasicXform, AStepThatThrowsUnderAHookThatGoesOnLeavesTheModelAsItWas)
{
    Model m;
    auto const [x, y] = m.variables("x", "y");
    m.equations(der(x) + x - y, y - 2 * x);
    m.check(model_assert(logical_constant(false), "Never"));
    // The guard lasts for one call, so the first hook is gone before the second run installs its
    // own.
    auto const run_with = [&](qvf::InstrumentManager::Hook hook) {
        AtExit const instrumented = instrumented_by(std::move(hook));
        return BasicXform{}(m.system());
    };

    // One run catches the exception of the false assertion inside the hook, the other never starts
    // FlushConstantAsserts. Equal results show that the failing step left no partial change
    // behind.
    int failures = 0;
    System const swallowed = run_with([&](auto const&, auto const& step) {
        try {
            step();
        } catch (qvf::MessageException const&) {
            ++failures;
        }
    });
    System const skipped = run_with([](auto const& name, auto const& step) {
        if (name.str() != "BasicXform.FlushConstantAsserts")
            step();
    });

    EXPECT_EQ(failures, 1);
    EXPECT_EQ(swallowed, skipped);
    EXPECT_THAT(text(swallowed.equations()), ElementsAre("dot(x) + x - 2*x"));
    EXPECT_TRUE(swallowed.values().contains(x.path()));
    EXPECT_THAT(swallowed.asserts(), SizeIs(1));
}

TEST(BasicXform, ScalingKeepsEveryResidualThroughNestedClasses)
{
    Continuous const pin(Priority::None, 0.0, 1e-3, {MFFlagStrings::interfaceFlag()});
    Model inner;
    Expression const state = inner.add("x", pin);
    inner.equation(der(state) + inner.parameter("k") * sin(state));
    Model outer;
    outer.defineClass("Inner", inner);
    outer.equation(pow(outer.add("y", pin), 3) -
                   outer.instance("inner", "Inner", {{"k", outer.parameter("k")}})["x"]);
    Model m;
    m.defineClass("Outer", outer);
    Expression const z = m.add("z", pin.withFlags({}));
    m.equation(der(z) -
               m.instance("a", "Outer", {{"k", 2}})["y"] * m.instance("b", "Outer", {{"k", 2}})["y"]);

    BasicXform pipeline;
    SystemBundleTransformContext context;
    SystemBundle const plain = pipeline(m.bundle(), context);
    pipeline.scaleContinuousValues(true);
    SystemBundle const scaled = pipeline(m.bundle(), context);

    // Both instances of Outer give 2 for k and Outer passes its k on to Inner, so k becomes a
    // constant in the class Inner itself.
    EXPECT_THAT(text(plain.system("Inner").values()), Contains("k = ConstantValue(2)"));
    for (SystemPath const& at : {SystemPath(), SystemPath("Outer"), SystemPath("Inner")}) {
        Point before(plain.system(at), 1);
        Point after(scaled.system(at), 1);
        // The first use visited gets 0.5 in the plain system and 500 in the scaled one, because a
        // scaled variable holds its value divided by the 1e-3 given to pin. Only with that
        // conversion can the residuals agree.
        double number = 0.25;
        walk(plain.system(at).equations()[0].expression(), valueUses, [&](Expression const& use, Walker&) {
            // k is a constant by now and has no scaled counterpart, so both points leave it alone.
            if (use != ref("k")) {
                // This raises the number that the next statement reads, so the two must stay in
                // this order.
                before.set(use, number += 0.25);
                after.set(use, number / 1e-3);
            }
        });
        EXPECT_TRUE(nearlyEqual(before(plain.system(at).equations()[0].expression()),
                                after(scaled.system(at).equations()[0].expression())))
            << at;
    }
}

TEST(ContinuousXform, RunsItsStepsAsTheOptionsAndTheOutcomesSay)
{
    Model higher;
    auto const [x, y, z] = higher.variables("x", "y", "z");
    // x and y are both differentiated but tied by y = x^3, so they are not independent states and
    // the index has to be reduced.
    higher.equations(dot(x) - z, dot(y) + y + z, y - pow(x, 3));
    Circuit capacitors;
    capacitors.currentSource("I", 1, Circuit::ground, 1);
    // Two capacitors across the same nodes share one voltage, which ties two states as well.
    capacitors.capacitor("C1", 1, Circuit::ground, 1);
    capacitors.capacitor("C2", 1, Circuit::ground, 2);

    std::string const common = "LowerDelays ApplyJacobianScaling EliminateLinearEquations IntroduceAsserts "
                               "Discontinuity Regularization Irhc";
    // IndexReductionXform may run without reducing anything, as for the ladder, so the last field
    // is checked apart from the steps. The second EliminateLinearEquations after it appears with
    // word 13 where a reduction took place, and not for the ladder. The cases with an inner loop
    // end with LowerEvents.
    struct Case {
        System system;
        unsigned word;
        ContinuousXform pipeline;
        bool innerLoop;
        std::string steps;
        bool reduces;
    } const cases[] = {
        {higher.system(), 5, ContinuousXform(), false, common + " IndexReductionXform", true},
        {higher.system(), 13, ContinuousXform(), true,
         common + " IndexReductionXform EliminateLinearEquations LowerEvents", true},
        {rc_ladder(10), 13, ContinuousXform(), false, common + " IndexReductionXform", false},
        {capacitors.connect(), 4, ContinuousXform(), false, common + " EliminateLinearEquations", false},
        {higher.system(), 5, ContinuousXform({}, false, /*suppressIndexReduction=*/true), false, common,
         false},
        {higher.system(), 5, ContinuousXform({}, /*forDiagnostics=*/true), true,
         "LowerDelays ApplyJacobianScaling IntroduceAsserts Discontinuity Regularization LowerEvents", false},
    };
    for (Case const& c : cases) {
        AtExit const word = index_reduction_word(c.word);
        // The guard is taken before the mode changes, so that it can restore the earlier one.
        AtExit const mode = inner_loop_mode();
        mc_set_inner_loop(c.innerLoop);
        // The flag is static and would otherwise carry a reduction over from the case before.
        diagnostics::core::ScalableBuildPatternReport::setIndexRedux(false);

        EXPECT_EQ(steps_of("MF.ContinuousXform.", [&] { c.pipeline(c.system); }), c.steps);
        EXPECT_EQ(diagnostics::core::ScalableBuildPatternReport::indexRedux(), c.reduces) << c.steps;
    }
}

TEST(ContinuousXform, TheBundleEntryNeedsTheBasicPipelineAndOnlyConfiguresTheReports)
{
    AtExit const word = index_reduction_word(5 + 32);
    SystemBundleTransformContext context;
    SystemBundle const ladder(rc_ladder(10, 1.0, Stage::Inbound));
    // The context is still empty here. The same context serves again below, once BasicXform has
    // left its records in it.
    EXPECT_EQ(failure_of([&] { ContinuousXform{}(ladder, context); }).id, "MissingPrerequisite");

    SystemBundle const lowered = BasicXform{}(ladder, context);
    // No IndexReductionXform follows Irhc on this path, yet the messenger has its level and stream
    // set afterwards.
    EXPECT_THAT(steps_of("MF.ContinuousXform.", [&] { ContinuousXform{}(lowered, context); }),
                testing::EndsWith("Irhc"));
    EXPECT_EQ(IndexReductionMessenger::get().level, 2U);
    EXPECT_EQ(IndexReductionMessenger::get().stream, &std::cout);
}

} // namespace
} // namespace mf::core
