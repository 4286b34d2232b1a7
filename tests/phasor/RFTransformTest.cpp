/*
 * Runs RFTransform on two small models and compares the returned system with one written out by
 * hand. The transform puts new variables, named rf_complex_ plus a counter, in place of a transfer
 * function or a delay and adds equations that tie them to the operand. The expected names depend
 * on that counter, so the order in which observables and equations are visited is part of what is
 * checked.
 */
#include "mfxform/phasor/RFTransform.hpp"

#include "support/Residuals.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

Function const realPart({path("f")}, 2 * ref("f"));
Function const imagPart({path("f")}, 3);

Expression filtered(Expression const& x)
{
    return TransferFunction(x.path(), realPart, imagPart, 0.5);
}

Expression made(int counter)
{
    return path("rf_complex_" + std::to_string(counter));
}

TEST(RFTransform, DescribesATransferFunctionAndADelayByTaggedEquations)
{
    Model m;
    auto const [x, y] = m.variables("x", "y");
    m.equation(y - filtered(x), {MFFlagStrings::kvlFlag()});
    m.check(model_assert(gt(Delay(2 * y, 7, 0), 0)));
    m.initialEquation(filtered(x));

    System const out = RFTransform{noProvider}(m.system());

    Expression const re = FunctionCall(realPart, {Time()}), im = FunctionCall(imagPart, {Time()});
    Expression const xi = made(0), yr = made(1), yi = made(2), in = made(3), delayed = made(4);
    // The complex equation tells its four variables apart by weight: 1 for x, 2 for xi, 3 for yr
    // and 4 for yi, with the 0.5 given to filtered on Time(). The delay's operand 2 * y first gets
    // a variable of its own, so the delay equation refers to a plain name.
    EXPECT_THAT(out.equations(),
                ElementsAre(Equation(yr - (re * x - im * xi), {RFTransform::domainTagFrequencyRe()}),
                            Equation(yi - (re * xi + im * x), {RFTransform::domainTagFrequencyIm()}),
                            Equation(sum_of({1 * x, 2 * xi, 3 * yr, 4 * yi, 0.5 * Time()}),
                                     {RFTransform::domainTagComplex()}),
                            Equation(y - yr, {MFFlagStrings::kvlFlag()}), Equation(in - 2 * y),
                            Equation(sum_of({delayed, 2 * in, 7}), {RFTransform::domainTagDelay()})));
    EXPECT_THAT(text(out.asserts()), ElementsAre("rf_complex_4 > 0"));
    EXPECT_THAT(names(out.values()), ElementsAre("rf_complex_0", "rf_complex_1", "rf_complex_2",
                                                 "rf_complex_3", "rf_complex_4", "x", "y"));
    // Initial equations pass through unchanged, even though this one holds a transfer function.
    EXPECT_EQ(out.initial_equations(), m.system().initial_equations());
}

TEST(RFTransform, EachOccurrenceGetsVariablesOfItsTypeAndOrigin)
{
    Model m;
    Expression const x = m.variable("x", zeros(2));
    Origin const outer = m.origin("Line"), inner = m.origin("Line/Tap");
    Expression const shared = -Delay(x, 1, 0);
    m.equation(Tag(Tag(shared, inner) + Tag(shared, NoEvent()), outer) + shared);
    m.observable("y", filtered(x));

    System const out = RFTransform{noProvider}(m.system());

    ASSERT_TRUE(wellFormed(out));
    // The observable takes numbers 0 to 2, then the three delay occurrences take two each, 3 to 8,
    // although they share one node. With x that makes 3 + 6 + 1 = 10.
    ASSERT_THAT(out.values(), SizeIs(3 + 3 * 2 + 1));
    EXPECT_EQ(out.observables().at(path("y")).expression(), made(1));
    EXPECT_TRUE(out.equations()[0].expression().operand(1).operand(0).is(op::Id::MatrixProduct));
    auto const variable = [](char const* container, NoteNumber note) {
        return Continuous(Priority::None, zeros(2), 1e-6, {}, {}, {},
                          TransformInfo(TransformType::RFTransform, ContainerPath(container), note));
    };
    // Numbers 4, 6 and 8 are the delayed results. The innermost origin decides: inner wins over
    // outer, a NoEvent tag is passed over in favour of outer, and an occurrence without origin
    // gets an empty container and MAX_NOTE.
    EXPECT_EQ(out.values().at(made(4).path()), variable("Line.Tap", inner.object()));
    EXPECT_EQ(out.values().at(made(6).path()), variable("Line", outer.object()));
    EXPECT_EQ(out.values().at(made(8).path()), variable("", Origin::MAX_NOTE()));
}

} // namespace
} // namespace mf::core
