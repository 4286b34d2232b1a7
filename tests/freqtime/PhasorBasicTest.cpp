/*
 * Runs PhasorBasic on small models and inspects what comes out. The transform finds the sinusoidal
 * sources, takes one base frequency from them, replaces the time inside them with the discrete
 * clock discTime0, and flags variables and equations that belong to the slower time domain. The
 * tests cover this first for single systems and then for classes with instances, followed by the
 * inputs that must be rejected and the limits of depth and sharing. Most of them go through
 * transformed or failure, and helpers reduce the result to names, letters or a frequency.
 */
#include "mfxform/freqtime/PhasorBasic.hpp"

#include "mfxform/freqtime/FreqTimeExprVariability.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "support/Circuits.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

Flags const port{MFFlagStrings::interfaceFlag()};
// The name under which PhasorBasic adds its clock to a system; the model must not use it itself.
Expression const discTime = ref("discTime0");

Expression wave(Expression const& hertz = 50)
{
    // hertz may also be a column or a parameter, which yields a vector source or one whose
    // frequency depends on an argument.
    return sin(twoPi * hertz * Time());
}

System transformed(Model const& m)
{
    return PhasorBasic{noProvider}(m.system());
}

SystemBundle transformed_bundle(Model const& m)
{
    // The bundle overload also transforms the classes that m defines, and it needs a context.
    SystemBundleTransformContext context;
    return PhasorBasic{noProvider}(m.bundle(), context);
}

Failure failure(Model const& m)
{
    // The id is empty when the transform succeeds, which the tests use to express that a model is
    // accepted.
    return failure_of([&] { transformed_bundle(m); });
}

double base_frequency(System const& system)
{
    // The clock stores the base frequency as its update expression, which has to be a plain
    // constant for this to work.
    return system.values().at(discTime.path()).get<DiscreteExplicit>().update().constant().real();
}

Strings time_variables(System const& system)
{
    return names(system.values().filtered([](ValuePath const&, Value const& value) {
        return value.is<Continuous>() && hasFlag(value.get<Continuous>().flags(), MFFlagStrings::timeFlag());
    }));
}

/// For each equation a letter for each flag: t for time, i for integral, ? for any other.
Strings equation_flags(System const& system)
{
    Strings lines;
    for (Equation const& equation : system.equations()) {
        // Letters follow the order of the flags, and an equation without flags gives an empty
        // string.
        std::string& letters = lines.emplace_back();
        for (qvf::ZtId const flag : equation.flags())
            letters += flag == MFFlagStrings::timeFlag()    ? 't'
                       : flag == MFFlagStrings::integFlag() ? 'i'
                                                            : '?';
    }
    return lines;
}

testing::AssertionResult sameWhenTheClockShowsTheTime(System const& before, System const& after)
{
    // The output reads discTime0 where the input reads the time, so the residuals can agree only
    // once the clock is set to the time of the input point.
    return sameResiduals(before, after,
                         {.relate = [](Point& in, Point& out) { out.set(discTime, in(Time())); }});
}

TEST(PhasorBasic, PutsTheClockIntoTheSourcesOfACircuit)
{
    Circuit c;
    c.voltageSource("V", 1, Circuit::ground, 230 * wave());
    c.resistor("R", 1, 2, 10);
    c.inductor("L", 2, 3, 0.1);
    c.capacitor("C", 3, Circuit::ground, 1e-4);
    // Time enters with a negative factor and a phase, yet this still counts as a 50 Hz source.
    c.currentSource("I", 3, Circuit::ground, cos(1 - twoPi * 50 * Time()));
    System const in = c.connect();

    System const out = PhasorBasic{noProvider}(in);

    EXPECT_TRUE(sameWhenTheClockShowsTheTime(in, out));
    for (Equation const& equation : out.equations())
        EXPECT_FALSE(equation.expression().contains(Kind::Time)) << equation;
    EXPECT_THAT(equation_flags(out), testing::Each(""));
    EXPECT_THAT(time_variables(out), IsEmpty());
    TransformInfo const info(TransformType::PhasorBasic, {}, Origin::MAX_NOTE(), {}, {}, {}, true);
    EXPECT_EQ(out.values().at(discTime.path()), Value(DiscreteExplicit(Priority::None, 50, 50, {}, info)));
}

TEST(PhasorBasic, CopiesTheIntermediatesThatDependOnTheTime)
{
    Model m;
    auto [x, y, slow] = m.variables("x", "y", "slow");
    // angle is used both inside and outside a sinusoid, and the two uses need different copies.
    // Inside, the clock replaces the time, as in discTime2; outside, the time stays, as in
    // discTime1. late depends on StartTime alone and needs no copy.
    Expression const angle = m.intermediate("angle", 3 * Time());
    Expression const drive = m.intermediate("drive", sin(angle) + Time());
    Expression const late = m.intermediate("late", StartTime() + x);
    m.equations(dot(x) + late - drive, y - angle * cos(angle), dot(slow) + slow - angle);

    System const out = transformed(m);

    EXPECT_THAT(text(out.equations()), ElementsAre(text(dot(x) + late - ref("discTime3")),
                                                   text(y - ref("discTime1") * cos(ref("discTime2"))),
                                                   text(dot(slow) + slow - angle)));
    Strings const values = text(out.values());
    // Skips the six values of the model and discTime0, which come first. What remains is a pair of
    // copies for each of angle and drive: one keeps Time outside sinusoids, the other uses the
    // clock throughout.
    EXPECT_THAT(Strings(values.begin() + 7, values.end()),
                ElementsAre("discTime1 = " + text(Value(Intermediate(3 * Time()))),
                            "discTime2 = " + text(Value(Intermediate(3 * discTime))),
                            "discTime3 = " + text(Value(Intermediate(sin(ref("discTime2")) + Time()))),
                            "discTime4 = " + text(Value(Intermediate(sin(ref("discTime2")) + discTime)))));
    EXPECT_TRUE(sameWhenTheClockShowsTheTime(m.system(), out));
}

TEST(PhasorBasic, SeparatesACircuitFromTheHeatThatItMakes)
{
    Flags const sensorFlags{MFFlagStrings::integFlag(), MFFlagStrings::psinputFlag()};
    Model m;
    Expression const v = m.variable("v", 0, {}, Priority::High),
                     heat = m.variable("heat", 0, {}, Priority::High);
    Expression const power = m.variable("power", 0, sensorFlags), mean = m.variable("mean", 0, sensorFlags);
    Expression const loss = m.variable("loss");
    // The nodal and signal flags on these two equations are gone from the output, which is why
    // their letters are empty and a single i.
    m.equation(dot(v) + v - wave(), {MFFlagStrings::nodalFlag()});
    m.equation(power - v, {MFFlagStrings::signalFlag(), MFFlagStrings::integFlag()});
    // The integral of power over 0.02, one period at 50 Hz, is the bridge between the domains:
    // power stays with the circuit, while mean, heat and loss belong to the time domain.
    m.equations(mean - Integ(power, 0.02), dot(heat) + loss - mean, loss - heat * heat);
    m.equation(dot(m.variable("meter")) - Integ(v * wave(), 0.02), {MFFlagStrings::integFlag()});
    for (auto const& [name, e] : {std::pair("linear", m.intermediate("w", 2 * v + 1)),
                                  {"square", v * v},
                                  {"both", v + heat},
                                  {"slow", heat}})
        m.observable(name, Observable(ObservableFlags::Branch, e, {}, {}, Priority::Low));

    System const out = transformed(m);

    EXPECT_THAT(time_variables(out), ElementsAre("heat", "mean", "loss", "meter"));
    // The heat and meter equations contain a derivative of a time variable and get a t. The loss
    // equation is purely algebraic and gets no letter, although loss itself is a time variable.
    EXPECT_THAT(equation_flags(out), ElementsAre("", "i", "i", "t", "", "iti"));
    // Over one period of the base frequency the integral becomes the period times its integrand.
    EXPECT_EQ(out.equations()[2].expression(), mean - 0.02 * power);
    EXPECT_EQ(out.equations()[5].expression(), dot(ref("meter")) - 0.02 * (v * wave()));

    auto const variable = [&](Expression const& e) { return out.values().at(e.path()).get<Continuous>(); };
    // The circuit variable v loses its High priority, whereas heat in the time domain keeps it.
    EXPECT_EQ(variable(v).priority(), Priority::None);
    EXPECT_EQ(variable(heat).priority(), Priority::High);
    EXPECT_EQ(variable(power).flags(), sensorFlags);
    // mean trades its psinput flag for the time flag; power keeps the flags it had.
    EXPECT_THAT(variable(mean).flags(), ElementsAre(MFFlagStrings::integFlag(), MFFlagStrings::timeFlag()));

    std::vector<std::pair<unsigned, int>> observed;
    for (auto const& entry : out.observables())
        observed.emplace_back(entry.second.flags().value(), entry.second.priority());
    // linear depends on circuit variables in a linear way, gains 64 and drops to priority None.
    // square is nonlinear and both mixes the domains; these gain 128 and keep Low. slow reads just
    // a time variable and is left unchanged.
    EXPECT_EQ(observed, (decltype(observed){{4 + 64, Priority::None},
                                            {4 + 128, Priority::Low},
                                            {4 + 128, Priority::Low},
                                            {4, Priority::Low}}));
}

TEST(PhasorBasic, SeparatesTheDomainsAcrossClasses)
{
    Model generator, sensor, body, m;
    Expression const v = generator.variable("v", 0, port);
    // The source frequency is a parameter, so the class alone does not tell the base frequency;
    // the instance argument f = 50 does.
    generator.equation(dot(v) + v - wave(generator.parameter("f")));
    Expression const in = sensor.variable("in", 0, port), mean = sensor.variable("mean", 0, port);
    // The period is derived from the argument as 1/50 = 0.02, which matches the base frequency of
    // the generator.
    sensor.equation(mean - Integ(in * in, sensor.derived("period", 1 / sensor.parameter("f"))));
    sensor.variable("unused", 0, port); // only the top system has an equation for it
    Expression const heat = body.variable("heat", 0, port), flow = body.variable("flow", 0, port);
    body.equation(dot(heat) + heat * heat - flow);
    m.defineClass("Generator", generator);
    m.defineClass("Sensor", sensor);
    m.defineClass("Body", body);
    Instance const g = m.instance("g", "Generator", {{"f", 50}}), s = m.instance("s", "Sensor", {{"f", 50}});
    Instance const b = m.instance("b", "Body");
    // These connections carry the domains between classes: unused joins the circuit through v, and
    // flow joins the time domain through mean.
    m.equations(s["in"] - g["v"], s["unused"] - g["v"], b["flow"] - s["mean"] * s["mean"]);
    m.observable("fast", g["v"]);
    m.observable("both", g["v"] * b["heat"]);
    m.observable("slow", b["heat"]);

    SystemBundle const out = transformed_bundle(m);

    EXPECT_TRUE(wellFormed(out));
    EXPECT_THAT(time_variables(out.system("Generator")), IsEmpty());
    EXPECT_THAT(time_variables(out.system("Sensor")), ElementsAre("mean"));
    EXPECT_THAT(time_variables(out.system("Body")), ElementsAre("heat", "flow"));
    EXPECT_THAT(equation_flags(out.system("Generator")), ElementsAre(""));
    EXPECT_THAT(equation_flags(out.system("Sensor")), ElementsAre("i"));
    EXPECT_THAT(equation_flags(out.system("Body")), ElementsAre("t"));
    // Body has no source of its own but still receives the clock with the common frequency.
    EXPECT_EQ(base_frequency(out.system("Body")), 50);
    std::vector<unsigned> observed;
    for (auto const& entry : out.topSystem().observables())
        observed.push_back(entry.second.flags().value());
    // The same additions as in the single system: 64 for the linear circuit observable, 128 for
    // the mixed one, none for the one in the time domain.
    EXPECT_THAT(observed, ElementsAre(64, 128, 0));
}

TEST(PhasorBasic, ComparesInstancesByTheParametersThatDecideTheFrequency)
{
    using Arguments = std::vector<std::pair<std::string, Expression>>;
    Model generator, plant;
    Expression const gain = generator.parameter("gain");
    generator.equation(generator.variable("v") - gain * wave(generator.parameter("f")));
    plant.defineClass("Generator", generator);
    Expression const f = plant.parameter("f"), size = plant.parameter("size");
    // f reaches the source through two levels and is doubled on the way, so a plant with f = 25
    // has a 50 Hz generator; size only scales the amplitude.
    plant.instance("g", "Generator", {{"f", 2 * f}, {"gain", size}});
    // Puts two instances of the same class side by side and reports how the transform judges them.
    auto const outcome = [&](Arguments const& first, Arguments const& second) {
        Model m;
        m.parameter("open");
        m.defineClass("lib.Plant", plant);
        m.instance("a", "lib.Plant", first);
        m.instance("b", "lib.Plant", second);
        return failure(m);
    };
    Arguments const usual{{"f", 25}, {"size", 1}};

    // Different amplitudes are fine, since a class is transformed once for its instances and the
    // frequency is the same.
    EXPECT_EQ(outcome(usual, {{"f", 25}, {"size", 2}}).id, "");
    // open is a parameter without a value, so no frequency can be computed from it.
    EXPECT_EQ(outcome({{"f", ref("open")}, {"size", 1}}, usual).id, "NonSinusoidalSourceInFrequencyTime");
    // With f = 30 the second generator would run at 60 Hz instead of 50, and without f its
    // frequency is unknown; both clash with the first instance.
    for (Arguments const& other : {Arguments{{"f", 30}, {"size", 1}}, Arguments{{"size", 1}}}) {
        Failure const mismatch = outcome(usual, other);
        EXPECT_EQ(mismatch.id, "ScalableBuildMismatchedPhasorInstances");
        EXPECT_THAT(mismatch.arguments, ElementsAre("lib.Plant"));
    }
}

TEST(PhasorBasic, TakesTheBaseFrequencyFromTheFirstSource)
{
    // The frequency is taken without its sign and rounded, a source of 0 Hz is passed over, and a
    // vector source works when its elements agree.
    for (auto const& [source, hertz] : std::vector<std::pair<Expression, double>>{
             {wave(49.99999999999999), 50},
             {wave(-50) + wave(50 * (1 + 1e-14)), 50},
             {wave(0) + wave(0.25), 0.25},
             {ScalarIndex(wave(column({60, 60})), {index_constant(0)}), 60},
         }) {
        Model m;
        m.equation(m.variable("x") - source);
        // The comparison is exact, so 49.99999999999999 has to come out as 50 and not merely close
        // to it.
        EXPECT_EQ(base_frequency(transformed(m)), hertz) << source;
    }
}

TEST(PhasorBasic, TakesNoStandingSinusoidForASource)
{
    Model m;
    auto [v, angle] = m.variables("v", "angle");
    // sin(angle) does not involve the time directly and wave(0) does not oscillate. Neither may
    // pull the second equation out of the time domain, so it has to come out unchanged.
    m.equations(v - wave(), dot(angle) + angle + sin(angle) + wave(0));

    System const out = transformed(m);

    EXPECT_THAT(time_variables(out), ElementsAre("angle"));
    EXPECT_EQ(out.equations()[1].expression(), m.system().equations()[1].expression());
}

TEST(PhasorBasic, RejectsBadSourcesAndSensors)
{
    Model base;
    auto [v, y] = base.variables("v", "y");
    Expression const p = base.parameter("p"), squared = base.intermediate("squared", Time() * Time() + 1);
    // A valid 50 Hz source in the base model, so a failure below stems from the added expression.
    base.equation(dot(v) + v - wave());
    Function const identity({path("z")}, ref("z"));
    double const infinity = std::numeric_limits<double>::infinity();

    // Frequencies must agree: 60 beside 50 fails, and so does a vector of 50 and 60 even if only
    // the first element is picked. A sensor period must be a positive finite constant that matches
    // 0.02 closely; a relative error of 1e-14 passes and 1e-12 does not. In the last case y is
    // both an integral and equal to a circuit term, which puts it in two domains.
    for (auto const& [e, id] : std::vector<std::pair<Expression, std::string>>{
             {wave(60), "NonCommensurateFrequencyTimeSources"},
             {wave(infinity), "NonCommensurateFrequencyTimeSources"},
             {ScalarIndex(wave(column({50, 60})), {index_constant(0)}),
              "NonCommensurateFrequencyTimeSources"},
             {wave(60) + cos(squared), "NonSinusoidalSourceInFrequencyTime"},
             {wave(p), "NonSinusoidalSourceInFrequencyTime"},
             {Update(identity, 0, InitialEvent()), "NonSinusoidalSourceInFrequencyTime"},
             {TransferFunction(v.path(), identity, identity, 0), "TransferFunctionNotSupported"},
             {Integ(v), "IntegPeriodNonPositive"},
             {Integ(v, 0), "IntegPeriodNonPositive"},
             {Integ(v, infinity), "IntegPeriodNonPositive"},
             {Integ(v, p), "IntegPeriodNonPositive"},
             {Integ(v, 0.02 * (1 + 1e-12)), "InconsistentSensorBaseFrequency"},
             {Integ(v, 0.02 * (1 + 1e-14)), ""},
             {Integ(y, 0.02) + v, "VariableMarkedTimeAndFrequency"},
         }) {
        Model m = base;
        m.equation(y - e);
        EXPECT_EQ(failure(m).id, id) << e;
    }
}

TEST(PhasorBasic, ExplainsAMissingSource)
{
    Model m;
    Expression const x = m.variable("x");
    // sin(x) has no explicit time in it, so it cannot serve as a source.
    m.equation(dot(x) + sin(x));
    EXPECT_EQ(failure(m).id, "NoSinusoidalSourcesFound");

    // Values added from here on carry the origin Grid/V1, which the causes below have to name.
    m.block("Grid/V1");
    // No equation uses these intermediates, so their sinusoids cannot drive the system and only
    // help to explain the error.
    m.intermediate("V1.twice", 2 * m.intermediate("V1.v", wave()));
    m.intermediate("V1.lean", cos(x));
    Failure const eliminated = failure(m);
    EXPECT_EQ(eliminated.id, "OnlyEliminatedSinusoidalSourcesFound");
    // twice is not reported, as it merely refers to v; lean is reported even though its argument
    // is a variable and not the time.
    EXPECT_THAT(eliminated.causes, ElementsAre("EliminatedSinusoidalVariable(v) at Grid/V1",
                                               "EliminatedSinusoidalVariable(lean) at Grid/V1"));
}

TEST(PhasorBasic, RejectsReservedNames)
{
    auto const outcome = [](std::string const& variable, std::string const& parameter) {
        Model m;
        m.parameter(parameter);
        m.equation(m.variable(variable) - wave());
        return failure(m);
    };

    // The clock name is reserved for parameters too, and also behind a block prefix.
    EXPECT_EQ(outcome("x", "Block.discTime0").id, "PhasorReservedDiscTimeVariable");
    // The endings are reserved for variables alone, and only at the very end of the name: a
    // trailing 2 or a parameter is accepted.
    EXPECT_EQ(outcome("x__freqtime_offset2", "p__freqtime_offset").id, "");
    for (std::string const name : {"B.x__freqtime_cos_ampl", "x__freqtime_sin_ampl", "__freqtime_offset"}) {
        EXPECT_EQ(outcome(name, "p").id, "FrequencyTimeReservedVariableSuffix");
        EXPECT_THAT(outcome(name, "p").arguments, ElementsAre(name));
    }
}

TEST(PhasorBasic, RestrictsTheFrequencyDomainUnlessRelaxed)
{
    Model base;
    auto [v, y] = base.variables("v", "y");
    Expression const p = base.parameter("p"), d = base.discrete("d"), u = base.input("u");
    Expression const on = base.mode("on", gt(u, 0)), rate = base.intermediate("rate", p * dot(y) + 2 * y);
    base.equation(dot(v) + v - wave());
    // Equations added later get this origin, which is how an error can point to the offending one.
    base.block("Load");
    std::string const nonlinear = "NonlinearityInFrequencyTime", mass = "VariableMassMatrixInFrequencyTime";

    // Circuit equations must be linear, with factors such as p, d, u and the time allowed, and the
    // factor of a derivative must be constant, so even the parameter p is refused there. The
    // signal flag and the FrequencyTimeInterface tag lift the linearity rule, the integral flag
    // does not. The last case breaks both rules and reports the nonlinearity.
    for (auto const& [equation, id] : std::vector<std::pair<Equation, std::string>>{
             {Equation(2 * dot(y) + p * y - d * u * v * Time()), ""},
             {Equation(y - v * v), nonlinear},
             {Equation(y - sin(v) - v, {MFFlagStrings::integFlag()}), nonlinear},
             {Equation(y - Conditional(on, v, 0)), nonlinear},
             {Equation(dot(y) - v * v, {MFFlagStrings::signalFlag()}), ""},
             {Equation(y - Tag(v * v, FrequencyTimeInterface())), ""},
             {Equation(rate - v), mass},
             {Equation(v * dot(y) + y), mass},
             {Equation(p * dot(y) - v * v), nonlinear},
         }) {
        SCOPED_TRACE(text(equation));
        Model m = base;
        m.equation(equation.expression(), equation.flags());

        EXPECT_EQ(failure(m).id, id);
        EXPECT_EQ(failure(m).causes, id.empty() ? Strings() : Strings{"at Load"});
        // Has to run before the relaxed setting below, since it shows that diagnostics mode
        // accepts the model under strict rules.
        EXPECT_NO_THROW((PhasorBasic{noProvider, /*forDiagnostics=*/true}(m.system())));
        setFreqtimeRelax(true);
        // The setting is global, so it is reset at the end of each round, also on an early exit;
        // otherwise the next case would run relaxed.
        AtExit const strictAgain([] { setFreqtimeRelax(false); });
        EXPECT_EQ(failure(m).id, "");
    }
}

TEST(PhasorBasic, FixesTheLevelThatASteadyStateLeavesOpen)
{
    Model m;
    // dot(x) = sin(...) fixes x only up to a constant, so a steady state alone does not determine
    // its level.
    m.equation(dot(m.variable("x")) - wave());
    SystemBundleTransformContext context;

    System const out = PhasorBasic{noProvider}(m.bundle(), context).topSystem();

    EXPECT_THAT(out.equations(), SizeIs(1));
    // Neither a derivative nor the time may remain in the single equation that is left.
    EXPECT_FALSE(out.equations()[0].expression().contains(only(Kind::Dot, Kind::Time))) << out;
    // The context has to outlive the call, because the transform records there that it made use of
    // Irhc.
    EXPECT_TRUE(context.dependencyContext().contains("Irhc"));
}

TEST(PhasorBasic, CopesWithDepthAndSharing)
{
    Model m;
    auto [x, y, z] = m.variables("x", "y", "z");
    // Three stress shapes: a chain of 100,000 intermediates, a sum that is 2^60 terms when written
    // out but shares its halves, and 200,000 nested negations. They call for a walk that visits
    // shared nodes once and does not recurse once per level.
    Expression chain = wave(), doubled = wave() + y, deep = wave();
    for (int k = 0; k < 100'000; ++k)
        chain = m.intermediate("w" + std::to_string(k), chain / 2);
    for (int k = 0; k < 60; ++k)
        doubled = doubled + doubled;
    for (int k = 0; k < 200'000; ++k)
        deep = -deep;
    m.equations(x - chain, doubled, z - deep);

    System const out = transformed(m);

    // One clock is added, plus two copies for each of the 100,000 intermediates, as each of them
    // depends on the time.
    EXPECT_EQ(out.values().size(), m.system().values().size() + 1 + 2 * 100'000);
    for (Equation const& equation : out.equations())
        EXPECT_FALSE(equation.expression().contains(Kind::Time));
}

} // namespace
} // namespace mf::core
