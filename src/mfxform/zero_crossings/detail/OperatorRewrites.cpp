/*
 * Rewrites operators that jump or have a kink as arithmetic or selections on held values.
 * ofOperation picks the rewrite; comparisons and connectives are discretized whole. The others
 * take their conditions or integers from discretize or makeMode, which also number the modes, and
 * walk the operands that stay continuous.
 */
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/zero_crossings/detail/ExpressionVisitor.hpp"

namespace mf::core::zero_crossings {
namespace {

/// Beyond this magnitude a rounding is evaluated where it stands, not read from its mode.
constexpr double largestHeldInteger = 2147483647.0;

Expression real(Expression const& condition)
{
    return Conversion(ElementType::Real, condition);
}

/// Chooses element by element, by arithmetic.
Expression blend(Expression const& condition, Expression const& ifTrue, Expression const& ifFalse)
{
    // Both products are evaluated, so the side not chosen must be finite too: 0 * NaN is NaN.
    return real(condition) * ifTrue + real(!condition) * ifFalse;
}

/// The numbers of a literal or of a constant value; else null.
Constant const* known_numbers(Expression const& e, ValueMap const& values)
{
    if (e.is(Kind::UniformArray))
        return &e.get<UniformArray>().value();
    if (Value const* value = e.asPath() ? values.find(e.path()) : nullptr;
        value && value->is<ConstantValue>())
        return &value->get<ConstantValue>().value();
    return e.asConstant();
}

// Unknown numbers count as possibly zero. A constant 2 gives false, an array of 2 and 0 gives
// true.
bool may_be_zero(Expression const& e, ValueMap const& values)
{
    Constant const* numbers = known_numbers(pop_tags(e), values);
    for (std::size_t i = 0; numbers && i < numbers->numElements(); ++i)
        if (numbers->real(i) == 0)
            return true;
    return !numbers;
}

} // namespace

Expression ExpressionVisitor::ofOperation(Op const& e)
{
    if (is_comparison(e.op()) || is_connective(e.op()))
        return discretize(e);
    if (is_rounding(e.op()))
        return ofRounding(e);
    switch (e.op()) {
    case op::Id::Max: return ofExtreme(e, op::Id::GreaterEqual);
    case op::Id::Min: return ofExtreme(e, op::Id::LessEqual);
    case op::Id::Abs: return ofAbs(e);
    case op::Id::Mod: return ofMod(e.operand(0), e.operand(1));
    case op::Id::Rem: return ofRem(e.operand(0), e.operand(1));
    case op::Id::Sign: return ofSign(e);
    default: return map_operands(e, *this);
    }
}

Expression ExpressionVisitor::ofExtreme(Op const& e, op::Id firstWins)
{
    Expression const& first = e.operand(0);
    auto const others = e.operands().subspan(1);
    if (others.empty())
        return (*this)(first);
    // max(a, b, c) becomes a where a >= max(b, c), else max(b, c), which is taken apart in turn
    // when that branch is walked. On a tie the first operand wins.
    Expression const rest = others.size() == 1 ? others.front() : Op(e.op(), others);
    return selectByComparison(Op(firstWins, {first, rest}), first, rest);
}

Expression ExpressionVisitor::selectByComparison(Expression const& comparison, Expression const& a,
                                                 Expression const& b)
{
    Expression const condition = discretize(comparison);
    Type const type = mTypes(condition);
    // ArrayConditional chooses by element, so a scalar operand is repeated to the size of the
    // condition.
    auto const branch = [&](Expression const& operand) {
        return (*this)(type.isArray() && mTypes(operand).isScalar() ? repeated(operand, type.size())
                                                                    : operand);
    };
    Expression const first = branch(a);
    Expression const second = branch(b);
    if (type.isArray())
        return ArrayConditional(condition, first, second);
    return Conditional(condition, first, second);
}

Expression ExpressionVisitor::ofAbs(Op const& e)
{
    Expression const comparison = ge(e.operand(0), 0);
    Expression const isPositive = discretize(comparison);
    // The same node back means that no mode was made, so abs can stay as it is. Otherwise the
    // factor below is 2 * 1 - 1 = 1 or 2 * 0 - 1 = -1.
    if (isPositive.isSameNode(comparison))
        return e;
    return (2 * real(isPositive) - 1) * (*this)(e.operand(0));
}

Expression ExpressionVisitor::ofRounding(Op const& e)
{
    Expression const& x = e.operand(0);
    Expression held;
    if (e.op() == op::Id::Floor) {
        held = makeMode(e);
        // A held 2 stays right while 2 <= x < 3, so the crossings are x >= 3 and x < 2. For ceil,
        // a held 3 is right while 2 < x <= 3.
        generateZc(ge(x, held + 1));
        generateZc(lt(x, held));
    } else if (e.op() == op::Id::Ceil) {
        held = makeMode(e);
        generateZc(gt(x, held));
        generateZc(le(x, held + -1));
    } else {
        held = discretize(e);
    }
    return blend(discretize(gt(abs(x), largestHeldInteger)), e, held);
}

Expression ExpressionVisitor::ofMod(Expression const& x, Expression const& y)
{
    // The second term is evaluated also where y is 0, and 0 * NaN would spoil the first.
    Expression const divisor = may_be_zero(y, mValues) ? y + real(eq(y, 0)) : y;
    // Walking the whole formula gives floor and both comparisons their modes. For x = -7 and y = 3
    // it is -7 - 3 * -3 = 2; for y = 0 it is x.
    return (*this)(real(eq(y, 0)) * x + real(ne(y, 0)) * (x - y * floor(x / divisor)));
}

Expression ExpressionVisitor::ofRem(Expression const& x, Expression const& y)
{
    // The result takes the sign of x: for -7 and 3 the magnitude is rem(7, 3) = 1 and the result
    // -1. The new rem is not walked itself, as that would lead back here without end.
    Expression const isPositive = discretize(ge(x, 0));
    Expression const dividend = (*this)(x);
    Expression const magnitude = rem(abs(dividend), (*this)(y));
    return blend(isPositive, magnitude, -magnitude);
}

Expression ExpressionVisitor::ofSign(Op const& e)
{
    // The operand is itself the crossing, so it is recorded directly instead of passing a
    // condition to the generator.
    recordZc({e.operand(0), ZcType::Sign});
    return makeMode(e);
}

} // namespace mf::core::zero_crossings
