#pragma once

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qvf {

/// Spreads every bit of `x` over the result (the finaliser of SplitMix64).
constexpr std::size_t hash_mix(std::uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

constexpr std::size_t hash_combine(std::size_t seed, std::size_t hash)
{
    return hash_mix(seed + 0x9e3779b97f4a7c15 + std::rotl(hash, 23));
}

/// Hashes numbers, text, pairs and optionals, and any type that has a `hash_value` beside it.
struct Hash {
    template <class T>
    std::size_t operator()(T const& x) const
    {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            return hash_mix(static_cast<std::uint64_t>(x));
        else if constexpr (std::is_floating_point_v<T>)
            // NOLINTNEXTLINE(misc-redundant-expression): the test for NaN, without the weight of <cmath>
            return x != x || x == 0 ? 0 : hash_mix(std::bit_cast<std::uint64_t>(double{x}));
        else if constexpr (std::is_convertible_v<T, std::string_view>)
            return std::hash<std::string_view>{}(x);
        else
            return hash_value(x);
    }

    template <class A, class B>
    std::size_t operator()(std::pair<A, B> const& x) const
    {
        return hash_combine((*this)(x.first), (*this)(x.second));
    }

    template <class T>
    std::size_t operator()(std::optional<T> const& x) const
    {
        return x ? hash_combine(1, (*this)(*x)) : 0;
    }
};

template <class... T>
std::size_t hash_of(T const&... fields)
{
    std::size_t seed = 0;
    ((seed = hash_combine(seed, Hash{}(fields))), ...);
    return seed;
}

template <class Range>
std::size_t hash_range(Range const& range)
{
    std::size_t seed = 0;
    for (auto const& element : range)
        seed = hash_combine(seed, Hash{}(element));
    return seed;
}

/// Look-up tables. Their iteration order must never reach a result: where order matters, use
/// SequenceMap or SequenceSet. An insertion invalidates references to entries.
template <class Key, class T>
using HashMap = tsl::robin_map<Key, T, Hash>;

template <class Key>
using HashSet = tsl::robin_set<Key, Hash>;

} // namespace qvf
