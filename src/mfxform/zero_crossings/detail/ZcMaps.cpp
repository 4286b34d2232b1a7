/*
 * Builds maps from candidates to the condition lists under which they apply, kept as immutable
 * binary tries over candidate numbers. Maps start as single leaves, are joined by merging or by
 * combining two branches, and become zero crossings at the end. A condition is first put on a
 * handle's prefix and moves down only when the node is opened. Handles are indices into tables of
 * the object that made them and mean nothing to another. Index 0 stands for the empty map and for
 * the empty list.
 */
#include "mfxform/zero_crossings/detail/ZcMaps.hpp"

#include "mfxform/platform/expr/Algebra.hpp"

#include <algorithm>

namespace mf::core::zero_crossings {

ZcMap ZcMaps::unconditional(ZcData const& candidate, OptionalOrigin const& origin)
{
    NumberSets::Set const origins =
        origin ? NumberSets::single(number_in(mOrigins, *origin)) : NumberSets::empty;
    return leaf(number_in(mCandidates, candidate), {{always, origins}});
}

ZcMap ZcMaps::combineBranches(Expression const& condition, ZcMap thenZcs, ZcMap elseZcs)
{
    if (thenZcs == elseZcs)
        return thenZcs;
    auto const branch = [&, number = number_in(mConditions, condition)](bool isThen) {
        ConditionList list;
        // Condition number 3 becomes 7 for the then-branch and 6 for the else-branch;
        // `conjunction` undoes this with `/ 2` and `% 2`.
        list.push_back(2 * number + isThen);
        return number_in(mLists, list);
    };
    ListId const onThen = branch(true);
    return combined(onThen, branch(false), thenZcs, elseZcs, 0);
}

std::vector<Zc> ZcMaps::zcs(ZcMap map, ExpressionType const& types)
{
    std::vector<Zc> result;
    for (std::vector<ZcMap> pending{map}; !pending.empty();) {
        ZcMap const next = pending.back();
        pending.pop_back();
        if (Leaf const* found = asLeaf(next)) {
            auto const& [e, type] = mCandidates.nth(found->candidate);
            for (auto const& [list, numbers] : conditionsOf(next)) {
                OriginSet origins;
                for (std::size_t const number : mOriginSets.members(numbers))
                    origins.insert(mOrigins.nth(number));
                result.emplace_back(
                    list == always ? e : Conditional(conjunction(list), e, make_constant(types(e))), type,
                    std::move(origins));
            }
        } else if (!next.empty()) {
            for (ZcMap const half : mNodes[next.node].halves)
                pending.push_back(prefixed(next.prefix, half));
        }
    }
    return result;
}

// The conditions of one candidate

ZcMaps::ListId ZcMaps::joined(ListId outer, ListId inner)
{
    if (outer == always || inner == always)
        return outer == always ? inner : outer;
    ConditionList list = mLists.nth(outer);
    ConditionList const& rest = mLists.nth(inner);
    // Seven outer conditions leave room for three inner ones. Dropping the innermost weakens the
    // conjunction, so a candidate may apply too often but is not lost.
    list.insert(list.end(), rest.begin(), rest.begin() + std::min(rest.size(), maxConditions - list.size()));
    return number_in(mLists, list);
}

ZcMaps::ListId ZcMaps::shortestPrefix(ListId list, ConditionMap const& among) const
{
    // One pass is enough in whatever order, because the shortest prefix still matches after
    // earlier replacements. Among [7], [7, 4] and [7, 4, 2], the last gives [7]; the empty list,
    // if present, wins over all.
    for (auto const& entry : among) {
        ConditionList const& other = mLists.nth(entry.first);
        ConditionList const& shortest = mLists.nth(list);
        if (other.size() < shortest.size() && std::equal(other.begin(), other.end(), shortest.begin()))
            list = entry.first;
    }
    return list;
}

void ZcMaps::add(ConditionMap& target, ListId list, NumberSets::Set origins)
{
    // The entries stay sorted by list number, so that `==` on two maps compares content and not
    // the order of insertion. `zip` and `leaf` depend on this.
    auto const place = std::ranges::lower_bound(target, list, {}, &ConditionMap::value_type::first);
    if (place != target.end() && place->first == list)
        place->second = mOriginSets.united(place->second, origins);
    else
        target.insert(place, {list, origins});
}

ZcMaps::ConditionMap ZcMaps::mergeConditions(ConditionMap target, ConditionMap const& source)
{
    for (auto const& [list, origins] : source)
        add(target, list, origins);
    // The limit is tested after the whole source is in. With 11 different lists, all origins end
    // up on the single `always` entry; 10 stay as they are.
    if (target.size() <= maxLists)
        return target;
    ConditionMap collapsed;
    for (auto const& entry : target)
        add(collapsed, always, entry.second);
    return collapsed;
}

ZcMaps::ConditionMap ZcMaps::absorbExtensions(ConditionMap const& conditions)
{
    ConditionMap shortest;
    for (auto const& [list, origins] : conditions)
        add(shortest, shortestPrefix(list, conditions), origins);
    return shortest;
}

Expression ZcMaps::conjunction(ListId list) const
{
    std::optional<Expression> all;
    for (std::uint32_t const branch : mLists.nth(list)) {
        Expression const& condition = mConditions.nth(branch / 2);
        Expression const holds = branch % 2 ? condition : !condition;
        all = all ? holds && *all : holds;
    }
    return *all;
}

// The tries. They branch on the lowest bit first, and a single candidate is a leaf at any depth.

ZcMap ZcMaps::leaf(std::uint32_t candidate, ConditionMap conditions)
{
    // `front` needs at least one entry. List 0 sorts first, and as it absorbs every other, a map
    // that starts with it and loses nothing has only that entry.
    Lists const lists = absorbExtensions(conditions) != conditions ? Lists::Any
                        : conditions.front().first == always       ? Lists::Unconditional
                                                                   : Lists::NoneAbsorbable;
    mNodes.push_back({{}, static_cast<std::uint32_t>(mLeaves.size()), lists});
    mLeaves.push_back({candidate, std::move(conditions)});
    return {always, static_cast<std::uint32_t>(mNodes.size() - 1)};
}

ZcMap ZcMaps::fork(Halves const& halves)
{
    mNodes.push_back({halves, std::nullopt, std::max(listsOf(halves[0]), listsOf(halves[1]))});
    return {always, static_cast<std::uint32_t>(mNodes.size() - 1)};
}

ZcMap ZcMaps::prefixed(ListId list, ZcMap map)
{
    return map.empty() ? map : ZcMap{joined(list, map.prefix), map.node};
}

ZcMaps::Leaf const* ZcMaps::asLeaf(ZcMap map) const
{
    auto const& position = mNodes[map.node].leaf;
    return position ? &mLeaves[*position] : nullptr;
}

ZcMaps::Lists ZcMaps::listsOf(ZcMap map) const
{
    return std::max(mNodes[map.node].lists,
                    map.prefix == always ? Lists::Unconditional : Lists::NoneAbsorbable);
}

ZcMaps::ConditionMap ZcMaps::conditionsOf(ZcMap leaf)
{
    ConditionMap conditions;
    // Lists that differ only beyond the last condition kept become equal once the prefix is in
    // front; `add` then unites their origins and restores the order.
    for (auto const& [list, origins] : asLeaf(leaf)->conditions)
        add(conditions, joined(leaf.prefix, list), origins);
    return conditions;
}

ZcMaps::Halves ZcMaps::halvesOf(ZcMap map, unsigned bit)
{
    // A leaf is not split but goes whole into one half: candidate 5, binary 101, goes high at bit
    // 0, low at bit 1 and high at bit 2.
    if (Leaf const* single = asLeaf(map))
        return (single->candidate >> bit) & 1 ? Halves{ZcMap(), map} : Halves{map, ZcMap()};
    auto const [low, high] = mNodes[map.node].halves;
    return {prefixed(map.prefix, low), prefixed(map.prefix, high)};
}

/// Joins two maps that are not empty. A result that equals one of them is that one, so that merging the
/// same candidates again soon meets the memo.
ZcMap ZcMaps::zip(ZcMap a, ZcMap b, unsigned bit,
                  FunctionRef<ConditionMap(ConditionMap const&, ConditionMap const&)> ofLeaves,
                  FunctionRef<ZcMap(ZcMap, ZcMap)> ofHalves)
{
    if (asLeaf(a) && asLeaf(b) && asLeaf(a)->candidate == asLeaf(b)->candidate) {
        ConditionMap const x = conditionsOf(a);
        ConditionMap const y = conditionsOf(b);
        ConditionMap const both = ofLeaves(x, y);
        return both == x ? a : both == y ? b : leaf(asLeaf(a)->candidate, both);
    }
    // Leaves of different candidates go down until their numbers differ: 1 and 3 share the high
    // half at bit 0 and part at bit 1. `bit` must be the depth of both maps.
    Halves const x = halvesOf(a, bit);
    Halves const y = halvesOf(b, bit);
    Halves const both{ofHalves(x[0], y[0]), ofHalves(x[1], y[1])};
    return both == x ? a : both == y ? b : fork(both);
}

ZcMap ZcMaps::merged(ZcMap a, ZcMap b, unsigned bit)
{
    // A map with absorbable lists must go on even when merged with itself, since that is what
    // shrinks [A] and [A, B] to [A].
    if (b.empty() || (a == b && listsOf(a) != Lists::Any))
        return a;
    if (a.empty())
        return b;

    auto const merge = [&] {
        return zip(
            a, b, bit, [&](auto const& x, auto const& y) { return absorbExtensions(mergeConditions(x, y)); },
            [&](ZcMap x, ZcMap y) { return merged(x, y, bit + 1); });
    };
    if (asLeaf(a) || asLeaf(b))
        return merge();
    // The key can do without `bit`, because a fork stays at the depth at which it was made.
    if (auto const known = mMerges.find({a, b}); known != mMerges.end())
        return known->second;
    ZcMap const result = covers(a, b, bit) ? a : covers(b, a, bit) ? b : merge();
    mMerges.emplace(std::pair{a, b}, result);
    return result;
}

/// Whether `a` holds unconditionally all that `b` holds under its prefix. The answer is found without the
/// prefix, so it is found once for a definition that is used under ever new conditions.
bool ZcMaps::covers(ZcMap a, ZcMap b, unsigned bit)
{
    // The inner call does not come back to this question at the same depth: both of its maps have
    // an empty prefix, so the first test fails there.
    return b.prefix != always && listsOf(a) == Lists::Unconditional && merged(a, {always, b.node}, bit) == a;
}

ZcMap ZcMaps::combined(ListId onThen, ListId onElse, ZcMap thenZcs, ZcMap elseZcs, unsigned bit)
{
    if (thenZcs == elseZcs)
        return thenZcs;
    if (thenZcs.empty() || elseZcs.empty())
        return thenZcs.empty() ? prefixed(onElse, elseZcs) : prefixed(onThen, thenZcs);

    auto const underBranch = [&](ListId branch, ConditionMap const& own, ConditionMap const& other) {
        ConditionMap conditions;
        for (auto const& [list, origins] : own) {
            // If the then-branch has L and the else-branch has L and M, then L stays as it is,
            // since it applies either way, and only M gains the else condition.
            bool const isInBoth = std::ranges::count(other, list, &ConditionMap::value_type::first) != 0;
            add(conditions, isInBoth ? list : joined(branch, list), origins);
        }
        return conditions;
    };
    return zip(
        thenZcs, elseZcs, bit,
        [&](auto const& x, auto const& y) {
            ConditionMap const fromThen = underBranch(onThen, x, y);
            return mergeConditions(fromThen, underBranch(onElse, y, x));
        },
        [&](ZcMap x, ZcMap y) { return combined(onThen, onElse, x, y, bit + 1); });
}

} // namespace mf::core::zero_crossings
