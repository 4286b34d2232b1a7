/*
 * Checks three rewriters that must keep the value and type of an expression: SimplifyExpression
 * folds what literals decide, RemoveNeutrals drops zeros and ones that have no effect, and
 * LowerConstantScalarIndexing moves a constant element index towards the operands. Tables compare
 * the printed output and its type, using the types of the fixture's system. Further tests cover
 * deep and shared graphs, and random expressions evaluated before and after rewriting.
 */
#include "mfxform/platform/expr/LowerConstantScalarIndexing.hpp"
#include "mfxform/platform/expr/SimplifyExpression.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/RandomExpressions.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

using Table = std::vector<std::pair<Expression, std::string>>;

Expression at(Expression const& e, std::size_t position)
{
    return scalar_index_of(e, position);
}

struct Rewriting : testing::Test {
    Model m;
    Expression x = m.variable("x"), y = m.variable("y"), v = m.variable("v", zeros(2));
    Expression a = m.variable("a", zeros(2, 2)), n = m.parameter("n", Type::scalar(ElementType::Int32));
    Expression xy = Concatenate({x, y}, Concatenate::vertically);
    ExpressionType types = system_types(m.system(), noProvider);

    // Comparing types as well as text catches a rewrite that looks right but changes shape or
    // element type, such as replacing x + [0; 0] by the scalar x.
    void expect(auto const& rewriter, Table const& table) const
    {
        for (auto const& [input, expected] : table) {
            Expression const output = rewriter(input);
            EXPECT_EQ(text(output), expected) << "from " << input;
            EXPECT_EQ(types(output), types(input)) << "from " << input;
        }
    }
};

/// With these, the rules for zeros and ones meet operands of every type and shape.
Expression with_zeros_and_ones(RandomCase const& c, ExpressionType const& types)
{
    Random random(c.seed);
    // Operands are rewritten first, so wrappings nest, while the type is asked of the original
    // node, which has the same one. Each choice leaves a finite value as it was. The Int32 scalars
    // make the rules deal with literals whose type differs from that of the operand.
    return rewrite(c.expression, Kind::Op, [&](Expression const& e, Rewriter& recurse) {
        Expression const inner = recurse.operands(e);
        Type const type = types(e);
        if (type.base() != ElementType::Real)
            return inner;
        Type const shape = random.oneIn(2) ? type : Type::scalar(ElementType::Int32);
        Expression const zero = make_constant(shape), one = make_constant(shape, 1);
        return random.pick({inner + zero, one * inner, -(zero - inner), inner / one, inner - zero * inner});
    });
}

TEST_F(Rewriting, SimplifyFoldsWhatLiteralsDecide)
{
    Expression const two = 2;
    // A literal that disappears can still decide the type. In x + [0; 0] the zeros go but x must
    // be repeated to 2x1, and 0 - n leaves a conversion to real because n is an Int32. Zeros also
    // act by element: in [0; 2]*[x; y] the x can no longer matter and becomes 0, while y stays.
    expect(SimplifyExpression(types), {{(two + 1) * x, "3*x"},
                                       {Op(op::Id::Times, {2, x, 3}), "6*x"},
                                       {0 * x + 1 * y - 0, "y"},
                                       {0 / x - y / 1, "-y"},
                                       {0 * v, "[0; 0]"},
                                       {x + zeros(2), "repmat(array(x), 2x1)"},
                                       {0 - n, "-real(n)"},
                                       {Tag(Tag(0, NoEvent{}) * x + y, NoEvent{}), "no_event(y)"},
                                       {at(column({0, 1}), 0) * x + at(column({0, 1}), 1) * y, "y"},
                                       {column({0, 2}) * xy, "[0; 2]*[0; y]"},
                                       {matrix_product(zeros(1, 2), v), "[0]"},
                                       {Conditional(lt(two, 1), v, x), "repmat(array(x), 2x1)"},
                                       {Join({two * 2, x}), "{4, x}"},
                                       {repeated(0, {1000, 1000}) * x, "uniform(0, 1000x1000)"}});
    // The first column of the matrix is zero, so x has no influence on the product and is replaced
    // by 0.
    EXPECT_THAT(text(SimplifyExpression(types)(matrix_product(matrix({{0, 1}, {0, 3}}), xy))),
                testing::EndsWith("[0; y]"));
}

TEST_F(Rewriting, SimplifyLeavesWhatCarriesMeaning)
{
    // Each of these resembles a foldable case but is not one: x != x holds for NaN, position 2
    // lies outside a column of two, and dropping 0 times an assertion would lose its check.
    // Comparing nodes rather than text shows that the input itself is handed back.
    for (Expression const& e :
         Expressions{ne(x, x), Conditional(gt(x, 0), 1, 0), Expression(0) / 0, sqrt(Expression(-1)),
                     at(column({1, 2}), 2), 0 * Assertion(x, {model_assert(gt(x, 0))}),
                     matrix_product(matrix({{0, 1}, {1, 0}}), xy)})
        EXPECT_TRUE(SimplifyExpression(types)(e).isSameNode(e)) << e;
}

TEST_F(Rewriting, SimplifyKeepsTheRankOfADerivative)
{
    // Both ways to a literal are covered, computing 2 times a known array and replacing 0 times an
    // unknown one. The trailing ones must survive in each, giving four dimensions rather than two.
    ArraySize const size = ArraySize::keepingRank({2, 1, 1, 1});
    for (Expression const& e : {2 * Reshape(column({1, 2}), size), 0 * Reshape(v, size)})
        EXPECT_EQ(SimplifyExpression(types)(e).constant().size().size(), 4u) << e;
}

TEST_F(Rewriting, RemoveNeutralsDropsOnlyWhatLeavesTheTypeAlone)
{
    // A neutral operand stays if the type depends on it: without the zeros x would be a scalar,
    // and without the 1 the Int32 n would no longer be converted to real. Products such as 0*x and
    // 2*3 are not neutral cases and remain unfolded.
    expect(RemoveNeutrals(types), {{sin(1 * x + 0), "sin(x)"},
                                   {v + zeros(2), "v"},
                                   {x + zeros(2), "x + [0; 0]"},
                                   {n * 1, "n*1"},
                                   {0 * x + Expression(2) * 3, "0*x + 2*3"}});
}

TEST_F(Rewriting, LoweringPushesAConstantIndexDown)
{
    // Positions count from zero, column by column. Element 1 of a*[x; y] is therefore row 1,
    // a[1]*x + a[3]*y. In the 4x2 Repmat, position 6 is row 2 of column 1, which repeats row 0 of
    // [x; y] and gives x. An index out of range or not constant stays where it is, and one on
    // dot(v) or der(v) stops outside the derivative.
    expect(LowerConstantScalarIndexing(types),
           {{at(sin(v) * x + column({3, 4}), 1), "sin(v[1])*x + 4"},
            {at(ToArray(x), 0) + at(y, 0), "x + y"},
            {at(Tag(Last(Conditional(gt(x, 0), xy, 2)), NoEvent{}), 1), "no_event(last(x > 0 ? y : 2))"},
            {at(matrix_product(a, xy), 1), "a[1]*x + a[3]*y"},
            {ScalarIndex(Concatenate({a, xy}, Concatenate::horizontally), {1, 2}), "y"},
            {at(Concatenate({x, n}, Concatenate::vertically), 1), "real(n)"},
            {at(Repmat(xy, {2, 2}), 6), "x"},
            {at(ArrayIndex(a, {1, Colon(1, -1, 2)}), 0), "a[3]"},
            {at(Eye({2, 2}), 3) * at(UniformArray({2, 2}, Constant(5.0)), 1), "1*5"},
            {at(xy, 2), "[x; y][2]"},
            {ScalarIndex(xy + at(xy, 0), {n}), "([x; y] + x)[n]"},
            {at(dot(v) + der(v), 1), "dot(v)[1] + der(v)[1]"}});
}

TEST_F(Rewriting, LoweringAsksItsHookAboutArraysOnlyAndTakesItsWord)
{
    LowerConstantScalarIndexing const plain(types);
    LowerConstantScalarIndexing lower = plain;
    // The hook calls the same lowering again, which is why it captures lower by reference. For
    // v[1] it asks for a[3], and the hook answers that with array(3)[0]. This text would normally
    // be lowered to 3, so finding it in the result shows that a hook's answer is not processed
    // further. The scalar x never reaches the hook.
    lower.elementFcn([&](ValuePath const& path, std::size_t position) {
        return path == v.path() ? lower(at(a, position + 2)) : at(ToArray(Constant(position)), 0);
    });
    Expression const e = at(v * x, 1);
    EXPECT_EQ(text(lower(e)), "array(3)[0]*x");
    EXPECT_EQ(text(plain(e)), "v[1]*x");
}

TEST_F(Rewriting, DepthAndSharingCostNothing)
{
    Expression deep = v, shared = v;
    for (int i = 0; i < 25'000; ++i)
        deep = 1 * deep + 0;
    // Sixty doublings make 2^60 paths over just sixty new nodes, so a rewriter has to handle a
    // shared node once instead of once per path.
    for (int i = 0; i < 60; ++i)
        shared = shared + shared;
    LowerConstantScalarIndexing const lower(types);
    EXPECT_EQ(SimplifyExpression(types)(lower(at(deep + 0 * shared, 1))), at(v, 1));
    EXPECT_EQ(RemoveNeutrals(types)(deep), v);
}

TEST(RandomRewriting, KeepsValueAndType)
{
    for_random_expressions(2000, {}, [](RandomCase const& c) {
        ExpressionType const types = system_types(c.system, wave_provider());
        SimplifyExpression const simplify(types);
        LowerConstantScalarIndexing const lower(types);
        Expression const input = with_zeros_and_ones(c, types);
        // The reference value comes from the expression before zeros and ones were added, so this
        // also checks that the additions themselves changed nothing.
        Constant const value = c.point(c.expression);

        for (Expression const& output : {simplify(input), RemoveNeutrals(types)(input), lower(input)}) {
            EXPECT_EQ(types(output), c.type) << output;
            EXPECT_TRUE(nearlyEqual(c.point(output), value)) << output;
        }
        // A second pass must find nothing left to do, otherwise the result would depend on how
        // often simplification runs.
        EXPECT_EQ(simplify(simplify(input)), simplify(input));

        for (std::size_t i = 0; i < value.numElements(); ++i) {
            Expression const element = lower(at(input, i));
            EXPECT_EQ(types(element), Type::scalar(c.type.base())) << element;
            EXPECT_TRUE(nearlyEqual(c.point(element), value.element(i))) << element;
        }
    });
}

} // namespace
} // namespace mf::core
