/*
 * Decides how each kind of node is differentiated and supplies the local derivatives that the
 * chain rule multiplies with. derivative_rule() picks a form for the node; awkward operators and
 * reductions are rewritten there as an equivalent expression that is easier to differentiate. For
 * the Weighted form, slope() gives the factor, divisor and sign that belong to one operand. A call
 * may have no usable slope, and then fallback_rule() applies. The two steps must agree: an
 * operator that gets no Weighted form has no case in operator_slope(), which throws for it.
 */
#include "mfxform/platform/expr/detail/DerivativeRules.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Tags.hpp"

#include <numbers>

namespace mf::core::detail {
namespace {

using Form = DerivativeRule::Form;

/// Each slope of a product repeats all other factors, so a longer product is halved first.
constexpr std::size_t longestPlainProduct = 4;

DerivativeRule same_as(Expression equivalent)
{
    return {Form::Equivalent, std::move(equivalent)};
}

// The type of the condition alone picks the node: a scalar condition selects a whole branch, an
// array condition selects by element.
Expression choose(Expression const& condition, Expression const& whereTrue, Expression const& whereFalse,
                  ExpressionType const& types)
{
    if (types(condition).isScalar())
        return Conditional(condition, whereTrue, whereFalse);
    return ArrayConditional(condition, whereTrue, whereFalse);
}

Expression combined(op::Id id, std::span<Expression const> operands)
{
    return operands.size() == 1 ? operands.front() : Op(id, operands);
}

// Needs at least two operands, or the first half would be empty. Five operands split into 2 and 3,
// and a half with one operand is that operand itself.
std::pair<Expression, Expression> halves(Op const& e)
{
    std::size_t const middle = e.operands().size() / 2;
    return {combined(e.op(), e.operands().first(middle)), combined(e.op(), e.operands().subspan(middle))};
}

bool is_identity(Expression const& e)
{
    // Only a square Eye leaves its partner unchanged; any other shape cuts rows or columns off or
    // adds zeros.
    return e.is(Kind::Eye) && e.get<Eye>().size().m() == e.get<Eye>().size().n();
}

DerivativeRule matrix_product_rule(Expression const& left, Expression const& right,
                                   ExpressionType const& types)
{
    if (types(left).isScalar())
        return same_as(left * right);
    if (is_identity(pop_tags(left)))
        return same_as(right);
    if (is_identity(pop_tags(right)))
        return same_as(left);
    return {Form::MatrixProduct};
}

DerivativeRule operator_rule(Op const& e, ExpressionType const& types)
{
    using enum op::Id;
    op::Id const id = e.op();
    if (op::is_comparison(id) || op::is_connective(id) || op::is_rounding(id) || id == Sign)
        return {Form::Flat};
    if (id == MatrixProduct)
        return matrix_product_rule(e.operand(0), e.operand(1), types);
    // Six factors become a product of two products of 3, each of which is short enough to be
    // differentiated directly.
    if (id == Times && e.operands().size() > longestPlainProduct) {
        auto const [a, b] = halves(e);
        return same_as(a * b);
    }
    // Max(a, b, c) becomes a choice between a and Max(b, c), which is split again in its turn. On
    // a tie the first half wins. With a single operand the node stays Weighted, with a slope of 1.
    if ((id == Max || id == Min) && e.operands().size() > 1) {
        auto const [a, b] = halves(e);
        return same_as(choose(id == Max ? ge(a, b) : le(a, b), a, b, types));
    }
    return {Form::Weighted};
}

DerivativeRule product_of_elements(Expression const& array, ExpressionType const& types)
{
    Expressions factors(types(array).numElements());
    for (std::size_t i = 0; i < factors.size(); ++i)
        factors[i] = scalar_index_of(array, i);
    // A product over no elements is the constant 1, so it is flat. A long one is halved later by
    // operator_rule().
    return factors.empty() ? DerivativeRule{Form::Flat} : same_as(combined(op::Id::Times, factors));
}

DerivativeRule reduction_rule(Accum const& e, ExpressionType const& types)
{
    switch (e.reduction()) {
    case accum::Id::Sum: return {Form::Linear};
    case accum::Id::Product: return product_of_elements(e.in(), types);
    // Reads the extreme element by its position. Extrema itself is flat, so only the partials of
    // the chosen element count.
    case accum::Id::Max: return same_as(BlockIndex(e.in(), {Extrema(extrema::Id::Max, e.in())}));
    case accum::Id::Min: return same_as(BlockIndex(e.in(), {Extrema(extrema::Id::Min, e.in())}));
    case accum::Id::All:
    case accum::Id::Any: break;
    }
    return {Form::Flat};
}

Expression other_factors(Expression const& product, std::size_t omitted)
{
    if (product.operands().size() == 2)
        return product.operand(1 - omitted);
    Expressions others(product.operands().begin(), product.operands().end());
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(omitted));
    // A product with a single operand leaves nothing over, and its slope is 1.
    return others.empty() ? Expression(1) : combined(op::Id::Times, others);
}

/// y * x^(y - 1). Where y is 0 the exponent stays 0, since 0 * 0^-1 is no number.
Expression power_by_base(Expression const& x, Expression const& y)
{
    // ne(y, 0) is 1 except where y is 0: y = 3 gives 3 * x^2, and y = 0 gives 0 * x^0, which is 0.
    // This form also serves exponents that are constant arrays.
    if (!is_scalar_constant(pop_tags(y)))
        return y * pow(x, y - ne(y, 0));
    double const n = pop_tags(y).constant().real();
    // For these two the slope equals the exponent itself: x^0 has slope 0 and x^1 has slope 1.
    if (n == 0 || n == 1)
        return n;
    return n * (n == 2 ? x : pow(x, n - 1));
}

/// x^y * log(x). Where x is 0 the power is flat, but 0 * log(0) is no number.
Expression power_by_exponent(Expression const& power, Expression const& x)
{
    bool const isNotZero =
        x.is(Kind::Constant) && x.constant().numElements() == 1 && x.constant().real() != 0;
    // Where x is 0 the logarithm is taken of 1, which makes the slope 0; other values of x are
    // unchanged. A literal that is not zero needs no such guard.
    return power * log(isNotZero ? x : x + eq(x, 0));
}

Slope operator_slope(Op const& e, std::size_t operand, ExpressionType const& types)
{
    using enum op::Id;
    // For an operator with one operand, x and y are the same expression.
    Expression const& x = e.operands().front();
    Expression const& y = e.operands().back();
    bool const byFirst = operand == 0;

    switch (e.op()) {
    case UnaryPlus:
    case Plus:
    case Max:
    case Min: return {};
    case Negate: return {.isNegative = true};
    case Minus: return {.isNegative = !byFirst};
    case Times: return {other_factors(e, operand)};
    // The slope by y is -(x / y) / y, which reuses the quotient: for 6 / 2 it is -(3 / 2) = -1.5.
    case Divide: return byFirst ? Slope{.divisor = y} : Slope{e, y, true};
    case Mod:
        // The result is x - floor(x / y) * y, so mod(7, 3) has slope -2 by y. Where y is 0 the
        // factor is 0, and the quotient by zero is not used.
        return byFirst ? Slope{}
                       : Slope{.factor = choose(eq(y, 0), 0, floor(x / y), types), .isNegative = true};
    case Rem: return byFirst ? Slope{} : Slope{.factor = trunc(x / y), .isNegative = true};
    case Power: return {byFirst ? power_by_base(x, y) : power_by_exponent(e, x)};
    // Written with the root itself, as are Exp, Tan and Tanh with their own results, so the node
    // is shared and not computed anew.
    case Sqrt: return {.divisor = 2 * e};
    case Exp: return {e};
    case Log: return {.divisor = x};
    case Log10: return {.divisor = std::numbers::ln10 * x};
    case Erf: return {2 * std::numbers::inv_sqrtpi * exp(-(x * x))};
    case Sin: return {cos(x)};
    case Cos: return {.factor = sin(x), .isNegative = true};
    case Tan: return {1 + e * e};
    case Asin:
    case Acos: return {.divisor = sqrt(1 - x * x), .isNegative = e.op() == Acos};
    case Atan: return {.divisor = 1 + x * x};
    case Sinh: return {cosh(x)};
    case Cosh: return {sinh(x)};
    case Tanh: return {1 - e * e};
    // At 0, where there is no derivative, the slope from the right is taken.
    case Abs: return {choose(ge(x, 0), 1, -1, types)};
    // The first operand is the ordinate: at atan2(3, 4) the slopes are 4 / 25 and -3 / 25.
    case Atan2: return {byFirst ? y : x, x * x + y * y, !byFirst};
    default: throw std::logic_error("invalid visit");
    }
}

std::optional<Expression> stated_partial(Expression const& call, std::size_t argument,
                                         ExpressionType const& types)
{
    if (call.is(Kind::FunctionCall)) {
        FunctionCall const inlineCall = call.get<FunctionCall>();
        Vector<Expression> const& partials = inlineCall.function().partialDerivatives();
        // The list may be shorter than the arguments; those beyond its end have no stated
        // derivative.
        if (argument >= partials.size())
            return std::nullopt;
        return FunctionExpansion{}(inlineCall, partials[argument]);
    }
    Types argumentTypes;
    for (Expression const& operand : call.operands())
        argumentTypes.push_back(types(operand));
    auto const name = resolve_function(types.provider(), call.get<ExternalCall>().name(), argumentTypes)
                          .partialDerivative(argument);
    if (!name)
        return std::nullopt;
    // The derivative is an external function too and takes the same arguments as the call.
    return ExternalCall(*name, call.operands());
}

/// A partial derivative serves if it acts element by element, or is the gradient of a single number.
std::optional<Slope> call_slope(Expression const& call, std::size_t operand, ExpressionType const& types)
{
    std::optional<Expression> const partial = stated_partial(call, operand, types);
    if (!partial)
        return std::nullopt;
    Type const result = types(call);
    Type const argument = types(call.operand(operand));
    Type const factor = types(*partial);
    if (result.isTuple() || argument.isTuple() || factor.isTuple())
        return std::nullopt;

    auto const fitsResult = [&](Type const& type) {
        return type.numElements() == 1 || type.size() == result.size();
    };
    // Element by element, where single numbers spread over the result: a 3-vector result may have
    // a scalar argument and a 3-vector factor.
    if (fitsResult(argument) && fitsResult(factor))
        return Slope{partial};
    // For a function from a 3-vector to one number, the partial has 3 elements. It is brought into
    // the shape of the argument, multiplied by element and added up.
    if (result.numElements() == 1 && factor.numElements() == argument.numElements())
        return Slope{.factor = Reshape(*partial, argument.size()), .isSummed = true};
    return std::nullopt;
}

} // namespace

// The switch names each kind without a default, so a kind that has no case here ends in the
// exception below.
DerivativeRule derivative_rule(Expression const& e, ExpressionType const& types)
{
    switch (e.id()) {
    case Kind::Reference:
    case Kind::SubsystemReference:
    case Kind::Time:
    case Kind::Dot: return {Form::Variable};
    case Kind::Constant:
    case Kind::Colon:
    case Kind::Eye:
    case Kind::UniformArray:
    case Kind::Extrema:
    case Kind::Edge:
    case Kind::InitialEvent:
    case Kind::Update:
    case Kind::Sample:
    case Kind::StartTime: return {Form::Flat};
    case Kind::Op: return operator_rule(e.get<Op>(), types);
    case Kind::Accum: return reduction_rule(e.get<Accum>(), types);
    case Kind::Conditional:
    case Kind::ArrayConditional: return {Form::Choice};
    case Kind::BlockIndex:
    case Kind::ArrayIndex:
    case Kind::ScalarIndex:
    case Kind::Extract:
    case Kind::Concatenate:
    case Kind::Join:
    case Kind::Reshape:
    case Kind::Repmat:
    case Kind::ToArray:
    case Kind::Assertion:
    case Kind::Tag: return {Form::Linear};
    case Kind::Conversion:
        // A conversion to a type other than Real can only change in steps, so it is flat.
        return e.get<Conversion>().target() == ElementType::Real ? same_as(e.operand(0))
                                                                 : DerivativeRule{Form::Flat};
    case Kind::FunctionCall:
        // A function that states no partial derivatives is expanded and its body differentiated.
        // If it states some, the others are noticed only when slope() is asked for them.
        return e.get<FunctionCall>().function().partialDerivatives().empty() ? fallback_rule(e)
                                                                             : DerivativeRule{Form::Weighted};
    case Kind::ExternalCall: {
        Type const result = types(e);
        return {result.isTuple() || result.base() == ElementType::Real ? Form::Weighted : Form::Flat};
    }
    case Kind::Der:
    case Kind::Integ:
    case Kind::Delay:
    case Kind::TransferFunction:
    case Kind::Last: return {Form::Opaque};
    }
    throw std::logic_error("invalid visit");
}

std::span<Expression const> linear_operands(Expression const& e)
{
    // Index and size operands are left out, since the result is linear in the first operand alone.
    // ChainRule::ofLinear() makes the same distinction.
    return e.is(only(Kind::Concatenate, Kind::Join)) ? e.operands() : e.operands().first(1);
}

std::optional<Slope> slope(Expression const& e, std::size_t operand, ExpressionType const& types)
{
    // Only calls can come back with nothing; an operator yields a slope or throws.
    return e.is(Kind::Op) ? operator_slope(e.get<Op>(), operand, types) : call_slope(e, operand, types);
}

DerivativeRule fallback_rule(Expression const& call)
{
    // An inline function can still be differentiated through its body, but an external one cannot
    // be looked into and so becomes Opaque.
    return call.is(Kind::FunctionCall) ? same_as(FunctionExpansion{}(call.get<FunctionCall>()))
                                       : DerivativeRule{Form::Opaque};
}

} // namespace mf::core::detail
