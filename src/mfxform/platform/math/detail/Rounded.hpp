#pragma once

#include "mfxform/platform/math/Tolerances.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace math::core {

/// A number with a sample of its rounding error, which tells a cancelled value from a small one.
///
/// This is stochastic arithmetic (Vignes' CESTAC) to first order: every input and every sum is disturbed by
/// up to one rounding, and the disturbance is carried along with its sign. A running error bound would
/// instead grow exponentially along a chain of eliminations, and call sound values zero. The disturbances
/// derive from the values, so every run gives the same result.
class Rounded {
public:
    Rounded() = default;
    explicit Rounded(double value) : mValue(value), mError(disturbance(value)) {}

    double value() const { return mValue; }
    bool isZero() const { return mValue == 0.0; }
    bool operator==(Rounded const& other) const { return mValue == other.mValue; }

    Rounded operator-() const { return {-mValue, -mError}; }

    friend Rounded operator*(Rounded a, Rounded b)
    {
        return {a.mValue * b.mValue, a.mError * b.mValue + a.mValue * b.mError};
    }

    friend Rounded operator/(Rounded a, Rounded b)
    {
        double const quotient = a.mValue / b.mValue;
        return {quotient, (a.mError - quotient * b.mError) / b.mValue};
    }

    /// Exactly zero if the terms cancel to rounding level, or the sum of normal terms underflows.
    /// A subnormal input, as a coefficient of the model, stays.
    friend Rounded operator+(Rounded a, Rounded b)
    {
        constexpr double leastNormal = std::numeric_limits<double>::min();
        double const sum = a.mValue + b.mValue;
        double const error = a.mError + b.mError;
        double const terms = std::max(std::abs(a.mValue), std::abs(b.mValue));
        // Below the normal range a rounding costs a fixed amount rather than a fraction of the value, and
        // the sampled errors vanish: two subnormal terms that were rounded apart cancel to a few of it.
        double const rounding = std::max(qvf_get_eps() * terms, std::numeric_limits<double>::denorm_min());
        double const noise = margin * std::max(rounding, std::abs(error));
        if (std::abs(sum) < std::min(noise, leastCancellation * terms) ||
            (std::abs(sum) < leastNormal && terms >= leastNormal))
            return {};
        return {sum, error + disturbance(sum)};
    }

private:
    /// How far the true error may exceed the one sample that we have of it.
    static constexpr double margin = 512;
    /// However uncertain its terms are, a sum must lose this much of them to count as zero.
    static constexpr double leastCancellation = 1e-7;

    Rounded(double value, double error) : mValue(value), mError(error) {}

    static double disturbance(double value)
    {
        auto bits = std::bit_cast<std::uint64_t>(value);
        bits = (bits ^ (bits >> 31)) * 0x9e3779b97f4a7c15;
        double const fraction = static_cast<double>(static_cast<std::int64_t>(bits)) * 0x1p-63;
        return fraction * qvf_get_eps() * value;
    }

    double mValue = 0.0;
    double mError = 0.0;
};

} // namespace math::core
