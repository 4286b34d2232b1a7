#pragma once

#include <compare>

namespace lang::core {

/// The answer of `compare(a, b)`: where `a` stands relative to `b`.
enum class Order { After = -1, Same = 0, Before = 1 };

constexpr Order to_order(std::weak_ordering ordering)
{
    return std::is_lt(ordering) ? Order::Before : std::is_gt(ordering) ? Order::After : Order::Same;
}

/// A total order of doubles in which -0.0 equals 0.0, and all NaNs are equal and come last.
constexpr std::weak_ordering number_order(double a, double b)
{
    if (a < b)
        return std::weak_ordering::less;
    if (a > b)
        return std::weak_ordering::greater;
    return (a != a) <=> (b != b);
}

} // namespace lang::core
