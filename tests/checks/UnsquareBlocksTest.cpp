/*
 * Tests how UnsquareBlocks compares the number of scalar variables with that of scalar equations,
 * and which blocks it names when they differ. Model::block applies to what is added after it, so
 * the order of the statements in each model matters. The models cover ports that are settled by
 * connection equations of other blocks, counts over nested instances, and the order in which
 * blocks are named.
 */
#include "mfxform/checks/UnsquareBlocks.hpp"

#include "Refusal.hpp"

namespace mf::core {
namespace {

using namespace support;

UnsquareBlocks const check{noProvider};

/// A source across two resistors in series. The potentials of their pins are connected outside them.
Model divider(bool lowerHasItsLaw)
{
    Model m;
    Flags const pin{MFFlagStrings::nodalFlag()};
    // Adds four variables and up to two equations in a block of their own. The pins p and n are
    // settled by the links further down, so a block with its law is square: two equations and two
    // pins for four variables.
    auto const onePort = [&](std::string const& name, std::optional<double> ohms, double volts) {
        m.block("Circuit/" + name);
        Expression const v = m.variable(name + ".v");
        Expression const i = m.variable(name + ".i");
        Expression const p = m.variable(name + ".p", 0.0, pin);
        Expression const n = m.variable(name + ".n", 0.0, pin);
        m.equation(v - (p - n));
        // Asks whether a resistance was given, not whether it is zero: the source has 0 ohms and
        // keeps its equation, v = 5.
        if (ohms)
            m.equation(v - *ohms * i - volts);
    };
    onePort("Source", 0, 5);
    onePort("Upper", 2, 0);
    onePort("Lower", lowerHasItsLaw ? std::optional(3.0) : std::nullopt, 0);

    m.block("Circuit");
    Expression const ground = m.variable("ground");
    // Three ports of four variables and the ground make 13. Six equations of the ports, these
    // three and the four links make 13 as well; without the law of Lower there are only 12.
    m.equations(ground, ref("Source.i") + ref("Upper.i"), ref("Upper.i") - ref("Lower.i"));
    for (Expression const& link : {ref("Source.p") - ref("Upper.p"), ref("Upper.n") - ref("Lower.p"),
                                   ref("Lower.n") - ground, ref("Source.n") - ref("Lower.n")})
        m.equation(link, {MFFlagStrings::kvlFlag()});
    return m;
}

TEST(UnsquareBlocks, NamesTheBlockOfACircuitThatIsOneEquationShort)
{
    EXPECT_EQ(verdict(check, divider(true)), "passes");

    SystemBundle const bundle = divider(false).bundle();
    SystemBundleTransformContext context;
    Failure const failure = failure_of([&] { check(bundle, context); });

    EXPECT_EQ(summary(failure), "VariablesExceedEquations; UnsquareBlockDiagnostic(Circuit/Lower)");
    EXPECT_THAT(failure.what, HasSubstr("'Circuit/Lower'"));
    // The check must leave the bundle as it was, hence the comparison with a second one built
    // alike.
    EXPECT_EQ(bundle, divider(false).bundle());
}

TEST(UnsquareBlocks, CountsScalarsOverAllInstances)
{
    // Constraints and initial equations do not count, so the first row has one variable and no
    // equation. In the third row x and the three elements of v make four scalars, as many as
    // zeros(2, 2) has.
    expect_verdicts(
        check, {
                   {"VariablesExceedEquations", [](Sketch& m) { m.constraint(m.x), m.initialEquation(m.x); }},
                   {"EquationsExceedVariables", [](Sketch& m) { m.equation(m.x + zeros(2)); }},
                   {"passes", [](Sketch& m) { m.variable("v", zeros(3)), m.equation(m.x + zeros(2, 2)); }},
                   {"passes",
                    [](Sketch& m) {
                        Model pair;
                        pair.defineClass("Resistor", resistor_class());
                        // Each resistor has two variables and one equation, so a Pair is two
                        // equations short. Two Pairs and x lack five, which the array equation
                        // below supplies.
                        pair.instance("a", "Resistor"), pair.instance("b", "Resistor");
                        m.defineClass("Pair", pair);
                        m.instance("p", "Pair"), m.instance("q", "Pair");
                        m.equation(m.x + zeros(5));
                    }},
               });
}

TEST(UnsquareBlocks, JudgesInnermostBlocksInTheOrderOfTheirNames)
{
    Model body;
    body.block("Class");
    body.variable("y");
    Model m;
    m.defineClass("Body", body);
    // Each round adds a variable and no equation. The character '-' sorts before '/', so Q-S is
    // named before Q/R whatever the order here.
    for (std::string const name : {"Q/R", "Q-S", "Q", "P", ""}) {
        m.block(name);
        m.variable("x" + name);
    }
    m.block("P/Instance");
    // The y of this instance is reported under Class, the block set inside its own class, and not
    // under P/Instance.
    m.instance("s", "Body");
    m.block("Only equations");
    m.equation(ref("x"));

    EXPECT_EQ(verdict(check, m),
              "VariablesExceedEquations; UnsquareBlockDiagnostic(Class); UnsquareBlockDiagnostic(Q); "
              "UnsquareBlockDiagnostic(Q-S); UnsquareBlockDiagnostic(Q/R)");
}

TEST(UnsquareBlocks, OnlyAConnectionOfAnotherBlockAccountsForABoundaryVariable)
{
    auto const connected = [](Flags variableFlags, Flags equationFlags, bool fromOutside) {
        return [=](Sketch& m) {
            m.block("A");
            Expression const port = m.variable("port", zeros(2), variableFlags);
            if (fromOutside)
                m.block("B");
            // The two scalars of port meet two scalars here, and x of the Sketch, which lies in no
            // block, leaves the whole model one equation short. The verdict thus begins alike in
            // each row, and only the naming of A varies.
            m.equation(port, equationFlags);
        };
    };
    Flags const input{MFFlagStrings::psinputFlag()};
    Flags const signal{MFFlagStrings::signalFlag()};
    // A is square if the equation lies in A itself, or if a signal equation in B settles an input
    // port. Without either of the two flags, A is left with two variables and no equation.
    expect_verdicts(check,
                    {
                        {"VariablesExceedEquations", connected(input, signal, true)},
                        {"VariablesExceedEquations", connected(input, signal, false)},
                        {"VariablesExceedEquations; UnsquareBlockDiagnostic(A)", connected({}, signal, true)},
                        {"VariablesExceedEquations; UnsquareBlockDiagnostic(A)", connected(input, {}, true)},
                    });
}

TEST(UnsquareBlocks, ASharedConnectionCountsForEveryBlockThatUsesIt)
{
    // Each block's connection holds both ports; A's port is connected by the others, B's by A's.
    auto const connections = [](bool shared) {
        Model m;
        Flags const pin{MFFlagStrings::nodalFlag()};
        Flags const kvl{MFFlagStrings::kvlFlag()};
        // These are references by name, since the variables are declared only later, in blocks A
        // and B.
        Expression const p = ref("p"), q = ref("q");
        Expression const link = p - q;
        // Hands out one node three times or builds an equal one each time. A walk that skips a
        // node it has seen would lose the ports for the later blocks and give a different verdict.
        auto const linkOf = [&] { return shared ? link : p - q; };
        m.block("A");
        m.variable("p", 0.0, pin);
        m.equation(linkOf() + m.variable("a"), kvl);
        m.block("B");
        m.variable("q", 0.0, pin);
        m.equation(linkOf() + m.variable("b"), kvl);
        m.block("C");
        Expression const c = m.variable("c");
        m.equation(linkOf() + c, kvl);
        // C now has one variable and two equations and is named. A and B each have two variables,
        // one equation and one port settled from outside. In total there are five variables and
        // four equations.
        m.equation(c - 1);
        return m;
    };

    EXPECT_EQ(verdict(check, connections(true)), "VariablesExceedEquations; UnsquareBlockDiagnostic(C)");
    EXPECT_EQ(verdict(check, connections(true)), verdict(check, connections(false)));
}

} // namespace
} // namespace mf::core
