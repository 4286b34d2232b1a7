/*
 * Runs SimplifyScalars on small hand-built models and on random bundles, and expects arrays of one
 * element to come out as scalars in values, equations, events, asserts and observables. Where an
 * array is still needed, the new scalar is expected inside a ToArray. Results are checked in two
 * ways: against the exact text or value of the output, and by comparing the residuals of the input
 * and output bundles. Reading a single element of a constant is tested by itself first.
 */
#include "mfxform/values/SimplifyScalars.hpp"

#include "mfxform/platform/system/SystemTypes.hpp"
#include "mfxform/values/ConstantElements.hpp"
#include "support/RandomSystems.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

// One element, yet an array and so a different type from a scalar, which the expected values below
// write as {}.
Type const single = Type::array({1, 1});
SimplifyScalars const simplify{wave_provider()};

// The row has positions 0 to 2, so position 2 gives 30, while 3 gives the unresolved index c[3]
// and no error. The parameter p has no constant to read and stays an index too. Errors are left
// for a constant that is a scalar and for a path that the values do not hold.
TEST(ConstantElements, GivesTheElementOnlyOfAConstantThatHasIt)
{
    Model m;
    m.constant("c", row({10, 20, 30}));
    m.constant("s", 5);
    m.parameter("p");
    auto const element = [&](char const* name, std::size_t position) {
        return text(resolve_constant_value_elements(m.system().values(), path(name), position));
    };
    EXPECT_EQ(element("c", 2), "30");
    EXPECT_EQ(element("c", 3), "c[3]");
    EXPECT_EQ(element("p", 7), "p[7]");
    EXPECT_THROW(element("s", 0), lang::core::UnexpectedNonArrayType);
    EXPECT_THROW(element("missing", 0), std::out_of_range);
}

TEST(SimplifyScalars, MakesScalarsOfValuesAndKeepsTheirOtherFields)
{
    Model m;
    Origin const origin = m.origin("block");
    TransformInfo const info({}, {}, 0);
    Expression const c = m.constant("c", row({7}));
    Expression const p = m.add("p", Parameter(single, origin));
    m.add("u", Input(single, Unit("V"), origin));
    Expression const x = m.add("x", Continuous(Priority::High, c, 1e-3, {}, origin, Range(-p, p), info));
    m.add("d", Discrete(Priority::Low, p, origin, info));
    m.add("e", DiscreteExplicit(Priority::Low, c, Join({x + 1, p}), origin, info));
    m.add("late", Delayed(x, p, c, 2, origin));
    m.intermediate("wide", p * row({1, 2}));

    // The expressions c, p and x of the first model serve in this one as well, since only the
    // types and values behind them change. The product with a row still needs an array, hence
    // ToArray(p). x and d are expected without the info they were given, e with it.
    Model expected;
    expected.constant("c", 7);
    expected.add("p", Parameter({}, origin));
    expected.add("u", Input({}, Unit("V"), origin));
    expected.add("x", Continuous(Priority::High, c, 1e-3, {}, origin, Range(-p, p)));
    expected.add("d", Discrete(Priority::Low, p, origin));
    expected.add("e", DiscreteExplicit(Priority::Low, c, Join({x + 1, p}), origin, info));
    expected.add("late", Delayed(x, ToArray(p), c, 2, origin));
    expected.intermediate("wide", ToArray(p) * row({1, 2}));

    EXPECT_EQ(simplify(m.system()).values(), expected.system().values());
}

TEST(SimplifyScalars, MakesScalarsOfThePartsOfABundle)
{
    Model body;
    body.equation(dot(body.variable("v", zeros(1))) - body.parameter("k", single));
    Model m;
    m.defineClass("Body", body);
    Expression const x = m.variable("x", zeros(1));
    Expression const table = m.constant("table", row({10, 20, 30}));
    Instance const b = m.instance("b", "Body", {{"k", row({4})}});
    // Index 1 of the table is the second of 10, 20, 30, so the first equation ends up with the
    // plain number 20. The second multiplies by the whole table, so there the scalar b.v has to be
    // turned back into an array.
    m.equations(x - b["v"] * scalar_index_of(table, 1), b["v"] * table);
    m.event(when(gt(x, 1), {x - 2}));
    m.check(model_assert(lt(x, 3)));
    m.observable("o", 2 * x);

    SystemBundleTransformContext context;
    SystemBundle const out = simplify(m.bundle(), context);

    EXPECT_TRUE(sameResiduals(m.bundle(), out));
    System const& top = out.topSystem();
    EXPECT_THAT(top.equations(), ElementsAre(Equation(x - b["v"] * 20), Equation(ToArray(b["v"]) * table)));
    EXPECT_THAT(text(top.events()), ElementsAre("when x > 1 {x - 2}"));
    EXPECT_THAT(text(top.asserts()), ElementsAre("x < 3"));
    EXPECT_THAT(text(top.observables()), ElementsAre("o = 2*x"));
    // The class makes a scalar of its parameter k, so the value the instance passes for it must
    // follow, from row({4}) to 4.
    EXPECT_EQ(top.subsystemInstances().at(b.id).initList()[0].value(), Expression(4));
    EXPECT_THAT(text(out.subsystems().nth(0).second.equations()), ElementsAre("dot(v) - k"));
}

// An index around the Edge or the Last would have LowerEvents refuse the event.
TEST(SimplifyScalars, KeepsTheFormOfAnEvent)
{
    Model m;
    Expression const d = m.discrete("d", zeros(1));
    m.event(when(Edge(gt(m.variable("x", zeros(1)), 1)), {d - Last(d + 1)}));

    EXPECT_THAT(text(simplify(m.system()).events()), ElementsAre("when edge(x > 1) {d - last(d + 1)}"));
}

TEST(SimplifyScalars, KeepsATransferFunctionWellTyped)
{
    Model m;
    Expression const p = m.parameter("p", single), q = m.parameter("q", single);
    // The gain takes a scalar f but returns an array of one element, which stops fitting once x is
    // a scalar.
    Function const gain({path("f")}, ToArray(ref("f")), {row({1})});
    Expression const tau = scalar_index_of(matrix_product(p, q), 0);
    m.equation(TransferFunction(m.variable("x", zeros(1)).path(), gain, gain, matrix_product(p, q)));
    m.equation(TransferFunction(m.variable("v", zeros(2)).path(), gain, gain, tau));

    System const out = simplify(m.system());

    EXPECT_TRUE(wellFormed(out));
    EXPECT_THAT(text(out.equations()), ElementsAre("transfer_function(x, p*q)", "transfer_function(v, p*q)"));
    // Both the value of the gain and its derivative are indexed with [0], as the derivative must
    // have the shape of the value.
    Function const scalarGain = out.equations()[0].expression().get<TransferFunction>().imag();
    EXPECT_EQ(text(scalarGain.value()), "array(f)[0]");
    EXPECT_THAT(text(scalarGain.partialDerivatives()), ElementsAre("[1][0]"));
}

TEST(SimplifyScalars, KeepsTheResidualsOfGeneratedBundles)
{
    for_random_bundles(60, [](SystemBundle const& bundle) {
        SystemBundleTransformContext context;
        SystemBundle const out = simplify(bundle, context);

        EXPECT_TRUE(sameResiduals(bundle, out));
        // The types are worked out anew from the simplified bundle. The empty SystemPath picks the
        // top system, whose equations and values are checked below.
        ExpressionType const types = system_bundle_types(out, wave_provider())(SystemPath());
        // Asks for isArray too, so that a scalar is not reported.
        auto const isSingle = [](Type const& type) { return type.isArray() && type.numElements() == 1; };
        for (Equation const& equation : out.topSystem().equations())
            EXPECT_FALSE(isSingle(types(equation.expression()))) << equation;
        for (auto const& [path, value] : out.topSystem().values())
            EXPECT_FALSE(isSingle(types(path))) << path;
    });
}

} // namespace
} // namespace mf::core
