#pragma once

// Private to the implementation of Arithmetic.hpp: typed access to the elements of constants.

#include "mfxform/platform/lang/Arithmetic.hpp"

namespace lang::core::arithmetic {

template <Element T>
inline constexpr type::Id base_of = std::is_same_v<T, bool>            ? type::Id::Logical
                                    : std::is_same_v<T, std::int32_t>  ? type::Id::Int32
                                    : std::is_same_v<T, std::uint64_t> ? type::Id::Index
                                                                       : type::Id::Real;

/// Calls `work` with a zero of the C++ type that holds elements of `base`.
template <class Work>
auto with_element_type(type::Id base, Work work)
{
    switch (base) {
    case type::Id::Logical: return work(bool{});
    case type::Id::Int32: return work(std::int32_t{});
    case type::Id::Index: return work(std::uint64_t{});
    case type::Id::Real: break;
    }
    return work(double{});
}

/// The elements of a constant, converted to `T`. A single element stands at every position.
template <Element T>
class Elements {
public:
    explicit Elements(Constant const& constant)
    {
        if (T const* scalar = constant.getIf<T>()) {
            mSingle = *scalar;
            return;
        }
        Constant const converted = convert(constant, base_of<T>);
        if (converted.numElements() == 1)
            mSingle = converted.element(0).get<T>();
        else
            mArray = converted.get<Array<T>>();
    }

    T operator[](std::size_t position) const { return mArray ? (*mArray)[position] : mSingle; }

private:
    T mSingle{};
    std::optional<Array<T>> mArray;
};

/// The size of an element-wise result; null for a scalar. It points into one of the operands.
ArraySize const* broadcast_size(Operands operands);

[[noreturn]] void throw_size_conflict(ArraySize const& a, ArraySize const& b);

/// The array of this size, or without one the scalar, whose element `i` is `element(i)`.
template <class Generator>
Constant generate(ArraySize const* size, Generator element)
{
    using T = decltype(element(std::size_t{}));
    return size ? Constant(Array<T>(*size, element)) : Constant(element(0));
}

/// The element type in which operands of arithmetic meet.
type::Id numeric_base(Operands operands);

/// Applies `+`, `-` or `*` so that integers wrap around.
template <Element T, class Operation>
T wrapping(Operation operation, T a, T b)
{
    if constexpr (std::is_same_v<T, double>)
        return operation(a, b);
    else
        return static_cast<T>(operation(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)));
}

} // namespace lang::core::arithmetic
