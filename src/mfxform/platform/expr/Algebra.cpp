/*
 * Builds expression trees from C++ operators and the familiar function names. Nothing is computed
 * here: a call wraps its operands in an Op node tagged with the operation, and evaluation or
 * simplification is left to others. The helpers at the end build derivatives, sums, indices and
 * repeated arrays, and some of them first look at what they are given.
 */
#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core {

Expression operator-(Expression const& x)
{
    return Op(op::Id::Negate, {x});
}

Expression operator+(Expression const& x, Expression const& y)
{
    return Op(op::Id::Plus, {x, y});
}

// Operand order carries the meaning here, as it does for the quotient, the power and the order
// comparisons.
Expression operator-(Expression const& x, Expression const& y)
{
    return Op(op::Id::Minus, {x, y});
}

// Times and MatrixProduct are separate operations, and neither function looks at the operands'
// types. The caller has to choose, as amplified() does by the signal's type.
Expression operator*(Expression const& x, Expression const& y)
{
    return Op(op::Id::Times, {x, y});
}

Expression operator/(Expression const& x, Expression const& y)
{
    return Op(op::Id::Divide, {x, y});
}

Expression pow(Expression const& x, Expression const& y)
{
    return Op(op::Id::Power, {x, y});
}

Expression matrix_product(Expression const& x, Expression const& y)
{
    return Op(op::Id::MatrixProduct, {x, y});
}

Expression lt(Expression const& x, Expression const& y)
{
    return Op(op::Id::Less, {x, y});
}

Expression le(Expression const& x, Expression const& y)
{
    return Op(op::Id::LessEqual, {x, y});
}

Expression gt(Expression const& x, Expression const& y)
{
    return Op(op::Id::Greater, {x, y});
}

Expression ge(Expression const& x, Expression const& y)
{
    return Op(op::Id::GreaterEqual, {x, y});
}

Expression eq(Expression const& x, Expression const& y)
{
    return Op(op::Id::Equal, {x, y});
}

Expression ne(Expression const& x, Expression const& y)
{
    return Op(op::Id::NotEqual, {x, y});
}

Expression operator!(Expression const& x)
{
    return Op(op::Id::Not, {x});
}

// Unlike the built-in operator, this overload does not short-circuit: both operands are evaluated
// as C++ arguments and both end up in the node. The same goes for the one below.
Expression operator&&(Expression const& x, Expression const& y)
{
    return Op(op::Id::And, {x, y});
}

Expression operator||(Expression const& x, Expression const& y)
{
    return Op(op::Id::Or, {x, y});
}

Expression sqrt(Expression const& x)
{
    return Op(op::Id::Sqrt, {x});
}

Expression exp(Expression const& x)
{
    return Op(op::Id::Exp, {x});
}

Expression log(Expression const& x)
{
    return Op(op::Id::Log, {x});
}

Expression log10(Expression const& x)
{
    return Op(op::Id::Log10, {x});
}

Expression erf(Expression const& x)
{
    return Op(op::Id::Erf, {x});
}

Expression sin(Expression const& x)
{
    return Op(op::Id::Sin, {x});
}

Expression cos(Expression const& x)
{
    return Op(op::Id::Cos, {x});
}

Expression tan(Expression const& x)
{
    return Op(op::Id::Tan, {x});
}

Expression asin(Expression const& x)
{
    return Op(op::Id::Asin, {x});
}

Expression acos(Expression const& x)
{
    return Op(op::Id::Acos, {x});
}

Expression atan(Expression const& x)
{
    return Op(op::Id::Atan, {x});
}

Expression sinh(Expression const& x)
{
    return Op(op::Id::Sinh, {x});
}

Expression cosh(Expression const& x)
{
    return Op(op::Id::Cosh, {x});
}

Expression tanh(Expression const& x)
{
    return Op(op::Id::Tanh, {x});
}

Expression floor(Expression const& x)
{
    return Op(op::Id::Floor, {x});
}

Expression ceil(Expression const& x)
{
    return Op(op::Id::Ceil, {x});
}

Expression trunc(Expression const& x)
{
    return Op(op::Id::Trunc, {x});
}

Expression round(Expression const& x)
{
    return Op(op::Id::Round, {x});
}

Expression sign(Expression const& x)
{
    return Op(op::Id::Sign, {x});
}

Expression abs(Expression const& x)
{
    return Op(op::Id::Abs, {x});
}

Expression mod(Expression const& x, Expression const& y)
{
    return Op(op::Id::Mod, {x, y});
}

Expression rem(Expression const& x, Expression const& y)
{
    return Op(op::Id::Rem, {x, y});
}

Expression max(Expression const& x, Expression const& y)
{
    return Op(op::Id::Max, {x, y});
}

Expression min(Expression const& x, Expression const& y)
{
    return Op(op::Id::Min, {x, y});
}

Expression atan2(Expression const& x, Expression const& y)
{
    return Op(op::Id::Atan2, {x, y});
}

// A subsystem reference keeps its path in a different place, hence the two cases. A sum has no
// path, so its derivative needs another node, such as Der.
Expression dot(Expression const& reference, std::size_t level)
{
    return reference.is(Kind::SubsystemReference) ? Dot(reference.subsystemPath(), level)
                                                  : Dot(reference.path(), level);
}

// Three terms give one Plus with three operands, where x + y + z would nest two nodes. The 0 for
// an empty list is a scalar, whatever shape the caller's terms would have had.
Expression sum_of(ExpressionList terms)
{
    if (terms.size() > 1)
        return Op(op::Id::Plus, terms);
    return terms.empty() ? Expression(0.0) : terms.front();
}

// The position goes into the node as it is, with no shift and no check against the array's size.
Expression scalar_index_of(Expression const& array, std::size_t position)
{
    return ScalarIndex(array, {index_constant(position)});
}

// The positions {1, 4, 7} become a 3 by 1 index array, in the order given and with duplicates
// kept.
Expression block_index_of(Expression const& array, std::vector<std::uint64_t> const& positions)
{
    return BlockIndex(array, {Constant(Array({positions.size(), 1}, positions))});
}

// The scalar is made an array first, and that array is what Repmat repeats.
Expression repeated(Expression const& scalar, ArraySize const& size)
{
    return Repmat(ToArray(scalar), size);
}

// The kind is tested first, so constant() is asked only of a Constant. A product of two constants
// gives false, as nothing is folded.
bool is_scalar_constant(Expression const& e)
{
    return e.is(Kind::Constant) && !e.constant().isArray();
}

} // namespace mf::core
