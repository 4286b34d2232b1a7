/*
 * Joins two sets by splitting both at one bit, uniting the halves at the next bit and numbering
 * the resulting fork, and lists a set by walking its forks.
 */
#include "mfxform/zero_crossings/detail/NumberSets.hpp"

namespace mf::core::zero_crossings {

std::vector<std::size_t> NumberSets::members(Set set) const
{
    std::vector<std::size_t> numbers;
    // The second half is pushed first, so the first half is listed first.
    for (std::vector<Set> pending{set}; !pending.empty();) {
        Set const next = pending.back();
        pending.pop_back();
        if (isSingle(next))
            numbers.push_back(next & ~singleMark);
        else if (next != empty)
            pending.insert(pending.end(), {mForks.nth(next).second, mForks.nth(next).first});
    }
    return numbers;
}

NumberSets::Set NumberSets::united(Set a, Set b, unsigned bit)
{
    if (a == b || b == empty)
        return a;
    if (a == empty)
        return b;

    // A single number follows one path, which is not worth remembering.
    bool const isLarge = !isSingle(a) && !isSingle(b);
    if (auto const known = isLarge ? mUnions.find({a, b}) : mUnions.end(); known != mUnions.end())
        return known->second;

    // For the single numbers 1 and 2, bit 0 already differs: the halves are {empty, 1} and {2,
    // empty}, which unite to the fork {2, 1}.
    Pair const x = halves(a, bit);
    Pair const y = halves(b, bit);
    Pair const both{united(x.first, y.first, bit + 1), united(x.second, y.second, bit + 1)};
    Set const result = number_in(mForks, both);
    if (isLarge)
        mUnions.emplace(Pair{a, b}, result);
    return result;
}

NumberSets::Pair NumberSets::halves(Set set, unsigned bit) const
{
    if (!isSingle(set))
        return mForks.nth(set);
    return (set >> bit) & 1 ? Pair{empty, set} : Pair{set, empty};
}

} // namespace mf::core::zero_crossings
