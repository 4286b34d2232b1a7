/*
 * Turns constants from one element type or size into another, and settles the size and element
 * type that several operands share. `convert` dispatches twice, on the target type and then on the
 * type held, and sends each element through `converted`. `conform` builds on it and then fits the
 * number of elements and the shape. Sizes that cannot be reconciled end in `throw_size_conflict`.
 */
#include "mfxform/platform/lang/detail/ArithmeticElements.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lang::core::arithmetic {
namespace {

template <Element To, Element From>
To converted(From x)
{
    using Limits = std::numeric_limits<To>;
    // A plain cast of a double outside the target's range is undefined, so both integer cases
    // bound it first. For `Int32`, 3e9 becomes 2147483647 and NaN becomes 0. For `Index`, -0.5
    // truncates to 0, while -1, 2^64 and NaN fail the test and give the largest value.
    if constexpr (std::is_same_v<To, bool>)
        return x != From{};
    else if constexpr (std::is_same_v<From, double> && std::is_same_v<To, std::int32_t>)
        return std::isnan(x) ? 0 : static_cast<To>(std::clamp<double>(x, Limits::min(), Limits::max()));
    else if constexpr (std::is_same_v<From, double> && std::is_same_v<To, std::uint64_t>)
        return x > -1 && x < 0x1p64 ? static_cast<To>(x) : Limits::max();
    else
        return static_cast<To>(x);
}

} // namespace

Constant convert(Constant const& constant, type::Id base)
{
    if (constant.base() == base)
        return constant;
    return with_element_type(base, [&]<class To>(To) {
        auto const convertValue = []<class From>(From const& value) -> Constant {
            if constexpr (Element<From>)
                return Constant(converted<To>(value));
            else
                return Array<To>(value.size(), [&](std::size_t i) { return converted<To>(value[i]); });
        };
        return std::visit(convertValue, constant.value());
    });
}

Constant conform(Constant const& constant, Type const& type)
{
    Constant const elements = convert(constant, type.base());
    if (elements.numElements() != type.numElements()) {
        // Only the number of elements has to agree: a 2x3 constant is reshaped to 3x2 without an
        // error, and a single element is repeated to fill the type.
        if (elements.numElements() != 1)
            throw_size_conflict(elements.size(), type.size());
        return repmat(elements, type.size());
    }
    return type.isArray() ? elements.reshaped(type.size()) : elements.element(0);
}

void throw_size_conflict(ArraySize const& a, ArraySize const& b)
{
    throw qvf::MessageException(qvf::platform_message("ArraySizeConflict", {to_string(a), to_string(b)}));
}

ArraySize const* broadcast_size(Operands operands)
{
    ArraySize const* result = nullptr;
    for (Constant const& operand : operands) {
        if (!operand.isArray())
            continue;
        ArraySize const& size = operand.size();
        // A one-element array gives way to a larger one, so 1x1 with 2x3 yields 2x3 in either
        // order.
        if (!result || (result->numElements() == 1 && size.numElements() != 1))
            result = &size;
        else if (size.numElements() != 1 && size != *result)
            throw_size_conflict(*result, size);
    }
    return result;
}

type::Id numeric_base(Operands operands)
{
    type::Id result = type::Id::Index;
    for (Constant const& operand : operands) {
        // `Real` and `Logical` settle the result at once; `Int32` only outranks `Index`, so the
        // search goes on.
        if (operand.base() == type::Id::Real || operand.base() == type::Id::Logical)
            return type::Id::Real;
        if (operand.base() == type::Id::Int32)
            result = type::Id::Int32;
    }
    return result;
}

} // namespace lang::core::arithmetic
