/*
 * Evaluates the operators, reductions and domain checks of the language on constants. operate
 * checks the operand count and then picks an element function; small templates choose the element
 * type, broadcast the operands and apply that function to each element. Arithmetic that keeps
 * integers goes through wrapping, while division, powers and the elementary functions always
 * compute in double. Max and Min share the rule in beats, whether they compare operands or search
 * one array. domain_error reads the operands the same way as operate, but computes no result.
 */
#include "mfxform/platform/lang/detail/ArithmeticElements.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace lang::core::arithmetic {
namespace {

// Reads the operand as T whatever its own element type is. A null size from broadcast_size means
// that the operands are scalars, and then so is the result.
template <Element T, class Function>
Constant unary(Operands operands, Function function)
{
    Elements<T> const x(operands[0]);
    return generate(broadcast_size(operands), [&](std::size_t i) { return function(x[i]); });
}

template <Element X, Element Y, class Function>
Constant binary(Operands operands, Function function)
{
    Elements<X> const x(operands[0]);
    Elements<Y> const y(operands[1]);
    return generate(broadcast_size(operands), [&](std::size_t i) { return function(x[i], y[i]); });
}

// The plain function pointer type picks the double overload of names such as std::sqrt, which a
// template parameter could not resolve.
Constant real_function(Operands operands, double (*function)(double))
{
    return unary<double>(operands, function);
}

Constant real_function2(Operands operands, double (*function)(double, double))
{
    return binary<double, double>(operands, function);
}

/// Combines the operands from the left.
template <Element T, class Function>
Constant fold(Operands operands, Function function)
{
    ArraySize const* size = broadcast_size(operands);
    // Scalars are combined directly, without building a vector of element readers.
    if (!size) {
        T result = Elements<T>(operands[0])[0];
        for (Constant const& operand : operands.subspan(1))
            result = function(result, Elements<T>(operand)[0]);
        return Constant(result);
    }
    std::vector<Elements<T>> const elements(operands.begin(), operands.end());
    return Array<T>(*size, [&](std::size_t i) {
        // Working from the left matters for Minus: 10, 3 and 2 give (10 - 3) - 2 = 5. A single
        // operand comes back unchanged apart from its type.
        T result = elements[0][i];
        for (std::size_t k = 1; k < elements.size(); ++k)
            result = function(result, elements[k][i]);
        return result;
    });
}

template <class Function>
Constant numeric_unary(Operands operands, Function function)
{
    return with_element_type(numeric_base(operands),
                             [&]<class T>(T) { return unary<T>(operands, function); });
}

template <class Function>
Constant numeric_fold(Operands operands, Function function)
{
    return with_element_type(numeric_base(operands), [&]<class T>(T) { return fold<T>(operands, function); });
}

template <class Operation>
Constant wrapping_fold(Operands operands, Operation operation)
{
    return numeric_fold(operands, [&](auto a, auto b) { return wrapping(operation, a, b); });
}

/// Whether `candidate` takes the place of `best` in a search that passes over NaN.
template <Element T>
bool beats(extrema::Id id, T candidate, T best)
{
    // Once `best` is a number, a NaN candidate loses because its comparison is false. The strict
    // comparisons also let the earlier of two equal values stay.
    if (std::isnan(best))
        return !std::isnan(candidate);
    return id == extrema::Id::Max ? candidate > best : candidate < best;
}

Constant extreme(extrema::Id id, Operands operands)
{
    // Max of NaN, 2 and 5 goes from NaN to 2 to 5. The result is NaN only if all operands are NaN
    // at that element.
    return numeric_fold(operands, [&](auto best, auto x) { return beats(id, x, best) ? x : best; });
}

constexpr auto negated = []<Element T>(T x) -> T {
    // `0 - x` would turn a real 0 into +0 where `-x` gives -0. For integers the subtraction wraps,
    // so the least int32 is its own negation.
    if constexpr (std::is_same_v<T, double>)
        return -x;
    else
        return wrapping(std::minus(), T{}, x);
};

// The least int32 keeps its negative value, since its negation wraps back to itself.
constexpr auto magnitude = []<Element T>(T x) -> T {
    if constexpr (std::is_same_v<T, double>)
        return std::abs(x);
    else
        return x > T{} ? x : negated(x);
};

double sign(double x)
{
    // Returning x in the last case keeps the sign of a zero and passes NaN on.
    return x > 0 ? 1 : x < 0 ? -1 : x;
}

double mod(double x, double y)
{
    // Rounding the quotient down gives the result the sign of y: mod(-7, 3) is -7 - 3 * -3 = 2. A
    // zero divisor returns x.
    return y == 0 ? x : x - y * std::floor(x / y);
}

double rem(double x, double y)
{
    // Cutting the quotient toward zero gives the result the sign of x: rem(-7, 3) is -7 - 3 * -2 =
    // -1. Unlike mod, a zero divisor gives NaN.
    return x - y * std::trunc(x / y);
}

constexpr auto order = []<class X, class Y>(X x, Y y) -> std::partial_ordering {
    // A built-in comparison of mixed signedness would turn -1 into a huge unsigned number.
    // std::cmp_less and std::cmp_greater compare the values, so -1 against index 0 yields false
    // <=> true, which is less. Two doubles can also be unordered: with NaN, NotEqual holds and the
    // other comparisons fail.
    if constexpr (std::is_same_v<X, Y>)
        return x <=> y;
    else
        return std::cmp_greater(x, y) <=> std::cmp_less(x, y);
};

/// Indices are compared as integers: a double cannot tell large ones apart.
Constant comparison(Operands operands, bool (*holds)(std::partial_ordering))
{
    auto const test = [&](auto x, auto y) { return holds(order(x, y)); };
    bool const leftIsIndex = operands[0].base() == type::Id::Index;
    bool const rightIsIndex = operands[1].base() == type::Id::Index;
    // Without an index double is exact enough, as it represents each int32. Two indices such as
    // 2^53 and 2^53 + 1 would become equal as doubles, hence the integer paths below.
    if (numeric_base(operands) == type::Id::Real || (!leftIsIndex && !rightIsIndex))
        return binary<double, double>(operands, test);
    if (leftIsIndex && rightIsIndex)
        return binary<std::uint64_t, std::uint64_t>(operands, test);
    return leftIsIndex ? binary<std::uint64_t, std::int32_t>(operands, test)
                       : binary<std::int32_t, std::uint64_t>(operands, test);
}

Constant matrix_product(Operands operands)
{
    // A scalar on the left multiplies element by element instead.
    if (!operands[0].isArray())
        return wrapping_fold(operands, std::multiplies());

    ArraySize const& left = operands[0].size();
    ArraySize const& right = operands[1].size();
    // Accepts only sizes whose extents past the second are all 1, since the loops below know rows
    // and columns alone.
    auto const isMatrix = [](ArraySize const& size) { return size == ArraySize{size.m(), size.n()}; };
    if (left.n() != right.m() || !isMatrix(left) || !isMatrix(right))
        throw_size_conflict(left, right);

    return with_element_type(numeric_base(operands), [&]<class T>(T) -> Constant {
        Elements<T> const a(operands[0]);
        Elements<T> const b(operands[1]);
        return Array<T>({left.m(), right.n()}, [&](std::size_t position) {
            // The result is column-major: for 2x3 times 3x2, position 3 is row 1, column 1, and
            // sums a[1 + 2k] * b[k + 3] for k from 0 to 2. If the inner extent is 0, the sum stays
            // zero.
            std::size_t const i = position % left.m();
            std::size_t const j = position / left.m();
            T sum{};
            for (std::size_t k = 0; k < left.n(); ++k)
                sum = wrapping(std::plus(), sum,
                               wrapping(std::multiplies(), a[i + k * left.m()], b[k + j * right.m()]));
            return sum;
        });
    });
}

// `neutral` is also the result for an empty array: 0 for Sum, 1 for Product, true for All and
// false for Any.
template <class Operation>
Constant reduce(Constant const& array, type::Id base, int neutral, Operation operation)
{
    return with_element_type(base, [&]<class T>(T) {
        Elements<T> const x(array);
        auto result = static_cast<T>(neutral);
        for (std::size_t i = 0, count = array.numElements(); i < count; ++i)
            result = wrapping(operation, result, x[i]);
        // Reshaping to the default size turns the scalar into a 1x1 array.
        return Constant(result).reshaped({});
    });
}

bool meets(Domain domain, double x, double y)
{
    switch (domain) {
    // A unary operator passes its operand as both x and y, and its conditions look only at x.
    case Domain::NonzeroDivisor: return y != 0;
    // (-8)^0.5 fails here, while (-8)^3 passes because 3 is whole.
    case Domain::RealPower: return x >= 0 || y == std::floor(y);
    // 0^-1 fails, while 0^0 passes.
    case Domain::FinitePower: return x != 0 || y >= 0;
    case Domain::NonnegativeRoot: return x >= 0;
    case Domain::PositiveLogarithm: return x > 0;
    case Domain::UnitInterval: break;
    }
    return std::abs(x) <= 1;
}

// As a variable template each list has static storage, so the spans that domains returns stay
// valid.
template <Domain... all>
constexpr Domain domain_list[] = {all...};

} // namespace

Constant operate(op::Id id, Operands operands)
{
    // Must come first: the cases below read operands[0] and operands[1] without checking that they
    // exist.
    check_arity(id, operands.size());
    using enum op::Id;
    switch (id) {
    case UnaryPlus: return convert(operands[0], numeric_base(operands));
    case Negate: return numeric_unary(operands, negated);
    case Not: return unary<bool>(operands, std::logical_not());
    case Plus: return wrapping_fold(operands, std::plus());
    case Minus: return wrapping_fold(operands, std::minus());
    case Times: return wrapping_fold(operands, std::multiplies());
    // Integers are divided as reals too, so 1 / 2 is 0.5.
    case Divide: return binary<double, double>(operands, std::divides());
    case Mod: return real_function2(operands, mod);
    case Power: return real_function2(operands, std::pow);
    case Less: return comparison(operands, std::is_lt);
    case LessEqual: return comparison(operands, std::is_lteq);
    case Greater: return comparison(operands, std::is_gt);
    case GreaterEqual: return comparison(operands, std::is_gteq);
    case Equal: return comparison(operands, std::is_eq);
    case NotEqual: return comparison(operands, std::is_neq);
    // And and Or read every operand as logical and do not stop early.
    case And: return fold<bool>(operands, std::logical_and());
    case Or: return fold<bool>(operands, std::logical_or());
    case Sqrt: return real_function(operands, std::sqrt);
    case Exp: return real_function(operands, std::exp);
    case Log: return real_function(operands, std::log);
    case Log10: return real_function(operands, std::log10);
    case Erf: return real_function(operands, std::erf);
    case Sin: return real_function(operands, std::sin);
    case Cos: return real_function(operands, std::cos);
    case Tan: return real_function(operands, std::tan);
    case Asin: return real_function(operands, std::asin);
    case Acos: return real_function(operands, std::acos);
    case Atan: return real_function(operands, std::atan);
    case Sinh: return real_function(operands, std::sinh);
    case Cosh: return real_function(operands, std::cosh);
    case Tanh: return real_function(operands, std::tanh);
    case Floor: return real_function(operands, std::floor);
    case Ceil: return real_function(operands, std::ceil);
    case Trunc: return real_function(operands, std::trunc);
    case Round: return real_function(operands, std::round);
    case Rem: return real_function2(operands, rem);
    case Sign: return real_function(operands, sign);
    case Abs: return numeric_unary(operands, magnitude);
    case Max: return extreme(extrema::Id::Max, operands);
    case Min: return extreme(extrema::Id::Min, operands);
    case Atan2: return real_function2(operands, std::atan2);
    case MatrixProduct: return matrix_product(operands);
    }
    // Reached only if `id` holds a value that matches none of the cases.
    throw std::logic_error("invalid visit");
}

Constant accumulate(accum::Id id, Constant const& array)
{
    using enum accum::Id;
    switch (id) {
    case Sum: return reduce(array, numeric_base({&array, 1}), 0, std::plus());
    case Product: return reduce(array, numeric_base({&array, 1}), 1, std::multiplies());
    case All: return reduce(array, type::Id::Logical, 1, std::logical_and());
    case Any: return reduce(array, type::Id::Logical, 0, std::logical_or());
    // For an empty array extremum returns position 0, which is out of range, so block_index reads
    // NaN, or zero or false if the type has no NaN.
    case Max: return block_index(array, extremum(extrema::Id::Max, array));
    case Min: return block_index(array, extremum(extrema::Id::Min, array));
    }
    throw std::logic_error("invalid visit");
}

Constant extremum(extrema::Id id, Constant const& array)
{
    return with_element_type(array.base(), [&]<class T>(T) {
        Elements<T> const x(array);
        std::uint64_t best = 0;
        // Starting at 1 leaves an empty array untouched. Among equal elements the first wins: Max
        // over NaN, 2, 5, 5 returns position 2.
        for (std::size_t i = 1, count = array.numElements(); i < count; ++i)
            if (beats(id, x[i], x[best]))
                best = i;
        return Constant(best).reshaped({});
    });
}

std::span<Domain const> domains(op::Id id)
{
    using enum op::Id;
    switch (id) {
    case Divide: return domain_list<Domain::NonzeroDivisor>;
    // The order decides which message a caller sees when both conditions fail somewhere.
    case Power: return domain_list<Domain::RealPower, Domain::FinitePower>;
    case Sqrt: return domain_list<Domain::NonnegativeRoot>;
    case Log:
    case Log10: return domain_list<Domain::PositiveLogarithm>;
    case Asin:
    case Acos: return domain_list<Domain::UnitInterval>;
    default: return {};
    }
}

qvf::Message domain_message(op::Id id, Domain domain)
{
    std::string const name(op::name(id));
    switch (domain) {
    case Domain::NonzeroDivisor: return qvf::platform_message("DivisionByZero");
    case Domain::RealPower: return qvf::platform_message("FractionalPowerOfNegative");
    case Domain::FinitePower: return qvf::platform_message("NegativePowerOfZero");
    case Domain::NonnegativeRoot: return qvf::platform_message("ArgumentNegative", {name});
    case Domain::PositiveLogarithm: return qvf::platform_message("ArgumentNotPositive", {name});
    case Domain::UnitInterval: break;
    }
    return qvf::platform_message("ArgumentOutsideUnitInterval", {name});
}

std::optional<qvf::Message> domain_error(op::Id id, Operands operands)
{
    check_arity(id, operands.size());
    // Tests one condition on all elements before the next. For {0, -8} to the powers {-1, 0.5} the
    // message is about the fractional power at element 1, although element 0 fails the second
    // condition.
    for (Domain const domain : domains(id)) {
        ArraySize const* size = broadcast_size(operands);
        Elements<double> const x(operands.front());
        Elements<double> const y(operands.back());
        // Scalars have no size and count as one element; an empty array has nothing to fail.
        for (std::size_t i = 0; i < (size ? size->numElements() : 1); ++i)
            if (!meets(domain, x[i], y[i]))
                return domain_message(id, domain);
    }
    return std::nullopt;
}

} // namespace lang::core::arithmetic
