/*
 * Checks the elimination of signal variables that can be computed step by step from inputs,
 * constants, parameters and time. `Signals` supplies the variables, `with` builds a system from
 * ordinary and connection equations, `eliminated` runs the pass in a chosen mode, and `replaced`
 * names what became an intermediate. Scalar, vector and matrix cases state exactly which variables
 * must go, and `sameSolutions` confirms that nothing else changed. Random systems then repeat that
 * comparison on a larger scale.
 */
#include "mfxform/elimination/PsVarElim.hpp"

#include "support/Random.hpp"
#include "support/RandomNetworks.hpp"
#include "support/Residuals.hpp"
#include "support/Solutions.hpp"
#include "support/Testing.hpp"

#include <cmath>

namespace mf::core {
namespace {

using namespace support;

// The mode is a static setting of PsVarElim. The guard puts it back to Default once the result has
// been computed, also when the pass throws, so that no test inherits the mode of another.
System eliminated(System const& system, PsEliminationMode mode = PsEliminationMode::Always,
                  bool avoidNonlinearObservables = false)
{
    PsVarElim::eliminationMode(mode);
    AtExit const reset([] { PsVarElim::eliminationMode(PsEliminationMode::Default); });
    return PsVarElim{wave_provider(), avoidNonlinearObservables}(system);
}

/// p, p2, p3 are psoutput variables, s and s2 psinput ones, u an input and x an ordinary variable.
struct Signals {
    // The initial value sets the shape of the p and s variables and of u, so zeros(2) makes them
    // all vectors of two, while x keeps its default.
    explicit Signals(Constant const& initial = Constant())
        : p(add("p", initial, MFFlagStrings::psoutputFlag())),
          p2(add("p2", initial, MFFlagStrings::psoutputFlag())),
          p3(add("p3", initial, MFFlagStrings::psoutputFlag())),
          s(add("s", initial, MFFlagStrings::psinputFlag())),
          s2(add("s2", initial, MFFlagStrings::psinputFlag())),
          u(m.input("u", value_type(initial))),
          x(m.variable("x"))
    {
    }

    Expression add(char const* name, Constant const& initial, qvf::ZtId flag)
    {
        return m.variable(name, initial, {flag});
    }

    System with(Expressions const& equations, Expressions const& connections = {}) const
    {
        // Works on a copy, so one `Signals` can serve many cases without their equations piling
        // up.
        Model model = m;
        for (Expression const& residual : equations)
            model.equation(residual);
        for (Expression const& residual : connections)
            model.equation(residual, {MFFlagStrings::signalFlag()});
        return model.system();
    }

    // Must stay the first member: the initialisers of the others add their variables to it, and
    // members are initialised in the order of declaration.
    Model m;
    Expression p, p2, p3, s, s2, u, x;
};

/// "p s" for a system in which those two have become intermediates.
std::string replaced(System const& before, System const& after)
{
    std::string list;
    // The names come out in the order of the values in `before`, which the expected strings have
    // to follow.
    for (std::string const& name : names_of<Continuous>(before))
        if (after.values().at(path(name)).is<Intermediate>())
            list += (list.empty() ? "" : " ") + name;
    return list;
}

TEST(PsVarElim, RunsOnlyInTheModesThatAskForIt)
{
    Signals const z;
    System const in = z.with({4 * z.p + z.u, z.x - z.p});
    for (int const mode : {-1, 0, 1, 2, 7})
        for (bool const avoid : {false, true}) {
            System const out = eliminated(in, static_cast<PsEliminationMode>(mode), avoid);
            // Mode 2 eliminates whatever `avoid` says. Any other positive mode, 7 included, does
            // so only when `avoid` is false, and zero or a negative mode leaves the system as it
            // was.
            if (mode == 2 || (mode > 0 && !avoid))
                EXPECT_THAT(text(out.values()), Contains("p = Intermediate(u/-4)")) << mode;
            else
                EXPECT_EQ(out, in) << mode;
        }
}

TEST(PsVarElim, EliminatesWhatTheSourcesReachAndNothingElse)
{
    Signals z;
    // The binding refers to the members of z but is const, so what the cases need besides is
    // declared through z.m, before `with` copies the model.
    auto const& [m, p, p2, p3, s, s2, u, x] = z;
    Expression const k = z.m.parameter("k");
    Expression const twice = z.m.intermediate("twice", 2 * p2);
    Expression const mixed = z.m.intermediate("mixed", u + x);
    Expression const high = z.m.mode("high", gt(p, 1));
    Expression const shared =
        z.m.variable("shared", 0.0, {MFFlagStrings::psoutputFlag(), MFFlagStrings::interfaceFlag()});
    Function const gain({path("f")}, 1);

    // In the fourth case u gives p, the connection p - s gives s, then p2 = s * s and finally s2 =
    // p2. Of the cases that keep their variables, the first needs the unknown x, a division by the
    // parameter k, a coefficient that cancels, or a variable with the interface flag. The fourth
    // is a loop: p needs s, s needs p2, p2 needs s2, and s2 needs p again. The Conditional reads a
    // mode that depends on the very p it would define.
    struct Case {
        Expressions equations;
        Expressions connections;
        char const* replaced;
    } const cases[] = {
        {{p - sin(u) * k * Time()}, {}, "p"},
        {{p - p2 - u, p2 - 3}, {}, "p p2"},
        {{p - k * twice, p2}, {}, "p p2"},
        {{p - u, p2 - s * s}, {p - s, p2 - s2}, "p p2 s s2"},
        {{}, {s - 2, (s + 1) - s2}, "s s2"},
        {{p - u, dot(s) - pow(p, 2)}, {}, "p"},
        {{p - mixed, p2 - mixed}, {}, "p2"}, // only the first reader is told about x
        // These keep their variables.
        {{p - x, k * p2 - u, p3 - p3 + u, shared - u}, {}, ""},
        {{p - u, p - 2 * u}, {}, ""},
        {{p - u, dot(p) - x}, {}, ""},
        {{p - s - u, p2 - s2}, {p - s2, p2 - s}, ""},
        {{pow(p, 2) - s, pow(p, 3) - u}, {}, ""},
        {{p + p2 + p3 - u}, {s + p}, ""},
        {{HUGE_VAL * p - u, p2 - TransferFunction(u.path(), gain, gain, 0)}, {}, ""},
        {{}, {s + sin(s) - 1}, ""},
        {{p - Conditional(high, 1, 2)}, {}, ""},
        {{p - 3, p2 - 4, p - p2 - s}, {}, "p2"},
    };
    for (Case const& c : cases) {
        System const in = z.with(c.equations, c.connections);
        System const out = eliminated(in);
        SCOPED_TRACE(testing::PrintToString(text(in.equations())));
        EXPECT_EQ(replaced(in, out), c.replaced);
        EXPECT_TRUE(sameSolutions(in, out));
    }
}

TEST(PsVarElim, SolvesVectorsByTheirJacobian)
{
    Constant const upper = matrix({{1, 2}, {0, 1}});
    // The zero in the first corner means that a solver cannot divide by the first diagonal entry
    // and has to exchange rows.
    Constant const swapping = matrix({{0, 2}, {3, 1}});
    Signals const c(zeros(2));
    Signals const r(zeros(1, 2));
    Signals const one(zeros(1));
    Signals const large(zeros(2000));
    Signals s;
    Expression const vector = s.m.input("vector", Type::array({2, 1}));
    // Its system below also uses r.p and r.p2. That works because variables are found by path, and
    // both models declare these names with the same 1x2 shape.
    Signals withGain(zeros(1, 2));
    Expression const gain = withGain.m.parameter("gain", Type::array({2, 2}));

    // The last two rows keep their variables: two equations for one scalar, a diagonal with a
    // zero, a NaN coefficient, and one equation for a vector of two.
    std::pair<System, char const*> const cases[] = {
        {c.with({3 * c.p - c.u, matrix_product(swapping, c.p2) - c.u,
                 column({1e-17, 5e-17}) * c.p3 - 1e-17 * c.u}),
         "p p2 p3"},
        {c.with({c.p - 1, matrix_product(upper, c.p) + c.p2, c.p3}), "p p2 p3"},
        {r.with({matrix_product(r.p, upper) - r.u}), "p"},
        {r.with({r.p - row({1, 2}), matrix_product(r.p, upper) + r.p2}), "p p2"},
        {withGain.with({r.p - row({1, 2}), matrix_product(r.p, gain) + r.p2}), "p p2"},
        {one.with({2 * one.p - 1, one.p2 - 3 * one.p}), "p p2"},
        {large.with({2 * large.p - 1, large.p2 - 3 * large.p}), "p p2"},
        {s.with({column({2}) * s.p - scalar_index_of(vector, 1)}), "p"},
        {s.with({column({1, 2}) * s.p - vector}), ""},
        {c.with({column({1, 0}) * c.p - c.u, column({1, std::nan("")}) * c.p2 - c.u,
                 scalar_index_of(c.p3, 0) - 1}),
         ""},
    };
    for (auto const& [in, expected] : cases) {
        System const out = eliminated(in);
        SCOPED_TRACE(testing::PrintToString(text(in.equations())));
        EXPECT_EQ(replaced(in, out), expected);
        EXPECT_TRUE(sameSolutions(in, out));
    }

    // The indexes here and below refer to the order of the cases above. For u = [5, 3] the third
    // one reads [a, 2a + b] = [5, 3], so a = 5 and b = 3 - 10 = -7.
    System const solved = eliminated(cases[2].first);
    EXPECT_THAT(names(solved.values()), Contains("pElimAuxInters0"));
    EXPECT_EQ(Point(solved, 1).set(r.u, row({5, 3}))(r.p), row({5, -7}));
    // The coefficients near 1e-17 are small but not zero and must not be dropped: 1e-17 * 1 /
    // 1e-17 and 1e-17 * 5 / 5e-17 are both 1.
    EXPECT_TRUE(
        nearlyEqual(Point(eliminated(cases[0].first), 1).set(c.u, column({1, 5}))(c.p3), column({1, 1})));
}

TEST(PsVarElim, KeepsTheSolutionsOfRandomSignalEquations)
{
    std::size_t gone = 0;
    for (std::uint64_t seed = 0; seed < 1000; ++seed) {
        Random random(seed);
        Signals const z(seed % 3 == 0 ? zeros(2) : Constant());
        auto const term = [&] {
            // Listing u twice makes it more likely, so that more equations have a source from
            // which an elimination can start.
            Expression const v = random.pick({z.p, z.p2, z.p3, z.s, z.s2, z.u, z.u});
            return random.pick({v, v, 2 * v, v + 1, sin(v)});
        };
        Expressions equations[2];
        // The result of oneIn serves as the index: false adds an ordinary equation, true a
        // connection.
        for (int i = 0; i < 4; ++i)
            equations[random.oneIn(3)].push_back(
                random.pick({term() - term(), term() - 2, term() + term() - term()}));
        System const in = z.with(equations[0], equations[1]);

        System const out = eliminated(
            in, random.pick({PsEliminationMode::Always, PsEliminationMode::UnlessAvoidingNonlinear}));

        ASSERT_TRUE(sameSolutions(in, out)) << "seed " << seed << in << out;
        gone += in.equations().size() - out.equations().size();
    }
    EXPECT_GT(gone, 200U);
}

TEST(PsVarElim, KeepsTheSolutionsOfRandomNetworksInEachMode)
{
    using enum PsEliminationMode;
    std::size_t gone = 0;
    for_random_networks(200, [&](System const& network) {
        System const out = eliminated(network, Always);
        EXPECT_TRUE(sameSolutions(network, out));
        // `eliminated` leaves avoidNonlinearObservables false by default, and then this mode must
        // do exactly what Always does.
        EXPECT_EQ(eliminated(network, UnlessAvoidingNonlinear), out);
        EXPECT_EQ(eliminated(network, Default), network);
        EXPECT_EQ(eliminated(network, Never), network);
        gone += unknown_count(network) - unknown_count(out);
    });
    EXPECT_GT(gone, 100U);
}

} // namespace
} // namespace mf::core
