#pragma once

#include "mfxform/platform/foundation/Exception.hpp"
#include "mfxform/platform/foundation/ZtId.hpp"

#include <cstdint>
#include <string_view>

namespace lang::core {

namespace op {

/// All but the matrix product work element by element; scalars and one-element arrays broadcast.
///
/// Signs, sums, differences, products, abs, max and min of integers stay integer. An integer beside
/// a real becomes real, and the two integer kinds together give int32; they compare by value. A
/// logical operand of arithmetic counts as the real 0 or 1. Every other arithmetic result is real.
enum class Id : std::uint8_t {
    UnaryPlus = 0,
    Negate,
    Not,
    Plus, ///< one or more operands, like Times, And, Or, Max and Min
    Minus,
    Times,
    Divide,
    Mod, ///< x - y*floor(x/y), and x when y is 0
    Power,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or,
    Sqrt,
    Exp,
    Log,
    Log10,
    Erf,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    Sinh,
    Cosh,
    Tanh,
    Floor,
    Ceil,
    Trunc, ///< rounds toward zero
    Round, ///< rounds to nearest, halves away from zero
    Rem,   ///< x - y*trunc(x/y): it has the sign of x
    Sign,
    Abs,
    Max,
    Min,
    Atan2,
    MatrixProduct, ///< of two arrays, or a scaling by a scalar on the left; row times column is 1x1
};

inline constexpr std::size_t count = 42;
static_assert(static_cast<std::size_t>(Id::MatrixProduct) == count - 1);

enum class Arity { Unary, Binary, OneOrMore };

Arity arity(Id id);

/// Throws InvalidOpArity unless the operator takes this many operands.
void check_arity(Id id, std::size_t operandCount);

/// The operator's symbol, or its name if it is written as a call.
std::string_view name(Id id);

constexpr bool is_comparison(Id id)
{
    return id >= Id::Less && id <= Id::NotEqual;
}

/// Not, And and Or.
constexpr bool is_connective(Id id)
{
    return id == Id::Not || id == Id::And || id == Id::Or;
}

/// Floor, Ceil, Trunc and Round.
constexpr bool is_rounding(Id id)
{
    return id >= Id::Floor && id <= Id::Round;
}

} // namespace op

namespace accum {

/// Reductions of a whole array to 1x1.
enum class Id : std::uint8_t { Sum = 0, Product, All, Any, Max, Min };

std::string_view name(Id id);

} // namespace accum

namespace extrema {

enum class Id : std::uint8_t { Max = 0, Min };

} // namespace extrema

namespace keyword {

/// The constructs of the modelling language that diagnostics name.
enum class Id : std::uint8_t {
    Der = 27,
    Dot = 28,
    Time = 29,
    Delay = 30,
    Integ = 35,
    Function = 36,
    TransferFunction = 38,
    EventPredicate = 42,
    Edge = 43,
    Last = 44,
    InitialEvent = 45,
    Sample = 47,
};

qvf::ZtId name(Id id);

} // namespace keyword

struct InvalidOpArity : qvf::Cloneable<InvalidOpArity, qvf::InternalException> {
    InvalidOpArity(op::Id id, std::size_t found);
};

/// A list that must not be empty is.
struct InvalidExpressions1 : qvf::Cloneable<InvalidExpressions1, qvf::InternalException> {
    InvalidExpressions1() : Cloneable("InvalidExpressions1", "expected at least one element") {}
};

struct InvalidExpressionsN : qvf::Cloneable<InvalidExpressionsN, qvf::InternalException> {
    InvalidExpressionsN(std::size_t expected, std::size_t found);
};

} // namespace lang::core
