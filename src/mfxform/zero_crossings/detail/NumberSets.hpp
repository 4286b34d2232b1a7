#pragma once

#include "mfxform/platform/foundation/SequenceMap.hpp"

namespace mf::core::zero_crossings {

/// A store of immutable sets of numbers below 2^31, for analyses in which each node's set is the union
/// of its operands'. Equal sets have equal handles, and a union costs what is new in it, not its size.
///
/// The sets are hash-consed binary tries, which branch on the lowest bit first.
class NumberSets {
public:
    using Set = std::uint32_t;
    static constexpr Set empty = 0;

    static Set single(std::size_t number) { return singleMark | static_cast<Set>(number); }
    Set united(Set a, Set b) { return united(a, b, 0); }

    /// In an order that depends on the members alone.
    std::vector<std::size_t> members(Set set) const;

private:
    using Pair = std::pair<Set, Set>;
    static constexpr Set singleMark = Set{1} << 31;

    static bool isSingle(Set set) { return (set & singleMark) != 0; }

    Set united(Set a, Set b, unsigned bit);
    Pair halves(Set set, unsigned bit) const;

    qvf::SequenceSet<Pair> mForks{{empty, empty}};
    qvf::HashMap<Pair, Set> mUnions;
};

/// The position of a key, which is appended if it is new. Most keys are met again, and a look-up that
/// finds one neither copies it nor touches the table's mark.
template <class Key>
std::uint32_t number_in(qvf::SequenceSet<Key>& keys, Key const& key)
{
    if (std::optional<std::size_t> const known = keys.position(key))
        return static_cast<std::uint32_t>(*known);
    keys.insert(key);
    return static_cast<std::uint32_t>(keys.size() - 1);
}

} // namespace mf::core::zero_crossings
