#pragma once

// The oracle for transforms that keep each equation's value.

#include "mfxform/frame/SystemParts.hpp"
#include "support/Point.hpp"

namespace support {

/// Every reference resolves, everything can be typed, and definitions form no cycle. In a bundle, each
/// instance also has its class, and each argument names a parameter of it.
testing::AssertionResult wellFormed(System const& system, Provider const& provider = wave_provider());
testing::AssertionResult wellFormed(SystemBundle const& bundle, Provider const& provider = wave_provider());

struct ResidualOptions {
    /// `Values` stands for the initial values, updates and ranges of the variables that both sides
    /// have. Instance arguments show in the values that they give to the classes' expressions.
    Parts parts = Parts::All;

    /// Sets, in the top systems, what the transform has renamed, rescaled or introduced:
    /// `[&](Point& before, Point& after) { after.set(v, before(dot(x))); }`
    std::function<void(Point& before, Point& after)> relate;

    Provider provider = wave_provider();
    std::size_t points = 3;
    double tolerance = 1e-8;
};

/// `after` is well formed, has as many equations, events, asserts and zero crossings as `before` and all
/// its observables, and at seeded random points each has the value that it had. A 1x1 array counts as
/// a scalar. A class is compared once for each instance, with that instance's arguments.
testing::AssertionResult sameResiduals(System const& before, System const& after,
                                       ResidualOptions const& options = {});
testing::AssertionResult sameResiduals(SystemBundle const& before, SystemBundle const& after,
                                       ResidualOptions const& options = {});

} // namespace support
