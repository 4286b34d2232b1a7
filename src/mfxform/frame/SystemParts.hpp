#pragma once

namespace mf::core {

/// A choice among the parts of a System that hold expressions. Mappers and walks take them in this order.
enum class Parts : unsigned {
    Values = 1 << 0,
    Observables = 1 << 1,
    InstanceArguments = 1 << 2,
    Equations = 1 << 3,
    ConstraintEquations = 1 << 4,
    InitialEquations = 1 << 5,
    Events = 1 << 6,
    Asserts = 1 << 7,
    Zcs = 1 << 8,
    All = (1 << 9) - 1,
};

constexpr Parts operator|(Parts a, Parts b)
{
    return static_cast<Parts>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr Parts all_but(Parts parts)
{
    return static_cast<Parts>(static_cast<unsigned>(Parts::All) & ~static_cast<unsigned>(parts));
}

constexpr bool includes(Parts choice, Parts part)
{
    return (choice | part) == choice;
}

} // namespace mf::core
