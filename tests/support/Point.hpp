#pragma once

#include "mfxform/platform/system/System.hpp"

#include <gtest/gtest.h>

namespace support {

using namespace mf::core;

/// Knows one external function, "wave" (the sine, element by element), and all its derivatives.
Provider wave_provider();

/// Gives every expression of a system a value, at one made-up instant of one made-up trajectory.
///
///     Point at(system, seed);
///     at.set(x, 2).set(dot(x), -1);
///     EXPECT_EQ(at.real(dot(x) + x), 1);
///
/// What is not set gets a value that depends only on the seed, the path, the order of derivative and
/// the element's position, so two systems agree on the values they share. Real parameters lie in
/// [0.5, 2], other reals in [-1.5, 1.5]; integers are 0 or 1. Intermediates, derived parameters, modes
/// and caches follow their definitions. Evaluation is IEEE, and asserts are not checked.
///
/// Each continuous variable and input is a polynomial in time, with the derivatives that its Dots
/// have. So Der, the Dot of an intermediate, Delay and Delayed have their true values (derivatives by
/// finite differences, good to about 1e-9 per level). Integ and TransferFunction are arbitrary linear
/// functions of their operands; Edge, Last and Update have the value of their first operand.
class Point {
public:
    Point(SystemBundle const& bundle, std::uint64_t seed, Provider provider = wave_provider());
    Point(System const& system, std::uint64_t seed, Provider provider = wave_provider());
    Point(ValueMap const& values, std::uint64_t seed, Provider provider = wave_provider());

    /// Sets a reference of any kind of value, a subsystem reference, a Dot or Time. A single number
    /// fills the whole shape. Copies made earlier keep their values.
    Point& set(Expression const& symbol, Constant const& value);
    Point& set(Expression const& symbol, double value) { return set(symbol, Constant(value)); }

    Constant operator()(Expression const& e) const;
    double real(Expression const& e, std::size_t position = 0) const { return (*this)(e).real(position); }

    /// The point with `step` added to one element of a symbol, for finite differences.
    Point moved(Expression const& symbol, std::size_t position, double step) const;

    /// The same trajectory, this much later.
    Point after(double duration) const;

    /// The point inside an instance, whose parameters have the values of its arguments.
    Point inside(SubsystemId const& instance) const;

    System const& system() const;
    Type typeOf(Expression const& e) const;

private:
    struct Setting;
    class State;

    explicit Point(Setting setting);

    std::shared_ptr<State> mState;
};

/// Whether shapes and element types agree, a 1x1 array counting as a scalar, and the elements differ
/// by no more than `tolerance`, relative to the larger of 1 and their magnitude. NaN agrees with NaN.
testing::AssertionResult nearlyEqual(Constant const& a, Constant const& b, double tolerance = 1e-9);

} // namespace support
