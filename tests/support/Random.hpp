/*
 * Each draw advances one 64-bit state and hashes it, so the seed and the order of calls fix the
 * whole sequence. Bounds, counts and choices must not be empty, since below takes a remainder by
 * them.
 */
#pragma once

#include "mfxform/platform/foundation/Hash.hpp"

#include <iterator>

namespace support {

/// Seeded random numbers (SplitMix64), the same with every standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : mState(qvf::hash_mix(seed)) {}

    std::size_t below(std::size_t bound) { return next() % bound; }
    bool oneIn(std::size_t count) { return below(count) == 0; }
    double between(double low, double high)
    {
        // The top 53 bits, scaled by 2^-53, give a fraction in [0, 1).
        return low + (high - low) * 0x1p-53 * static_cast<double>(next() >> 11);
    }

    template <class T>
    T pick(std::initializer_list<T> choices)
    {
        return choices.begin()[below(choices.size())];
    }

    template <class Range>
    auto pick(Range const& choices)
    {
        return choices[below(std::size(choices))];
    }

private:
    std::uint64_t next() { return qvf::hash_mix(mState += 0x9e3779b97f4a7c15); }

    std::uint64_t mState;
};

} // namespace support
