#pragma once

#include "mfxform/zero_crossings/detail/CompositeGenerator.hpp"
#include "mfxform/zero_crossings/detail/NumberSets.hpp"

#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>

#include <array>

namespace mf::core::zero_crossings {

/// Candidates for zero crossings, each with the lists of conditions under which it applies, and for each
/// list the origins at which it was met. It is a handle into a ZcMaps; the default one is empty.
struct ZcMap {
    std::uint32_t prefix = 0; ///< the conditions that stand before every list below
    std::uint32_t node = 0;

    bool empty() const { return node == 0; }

    friend bool operator==(ZcMap, ZcMap) = default;
    friend std::size_t hash_value(ZcMap map) { return qvf::hash_of(map.prefix, map.node); }
};

/// Makes and keeps the candidate maps of one system.
///
/// A definition hands its candidates to everything that refers to it, and a conditional adds a condition
/// to all that lie below it. To keep that from being quadratic, the maps are immutable tries over the
/// numbers of the candidates, which share what they have in common and take conditions on lazily.
class ZcMaps {
public:
    /// A list keeps only this many conditions, the outermost.
    static constexpr std::size_t maxConditions = 10;
    /// A candidate with more lists than this applies unconditionally.
    static constexpr std::size_t maxLists = 10;

    ZcMap unconditional(ZcData const& candidate, OptionalOrigin const& origin);

    /// The candidates of both. For one that is in both, a list absorbs the lists that extend it.
    ZcMap merged(ZcMap a, ZcMap b) { return merged(a, b, 0); }

    /// The candidates of a conditional: a list gains the condition, unless both branches have that list.
    ZcMap combineBranches(Expression const& condition, ZcMap thenZcs, ZcMap elseZcs);

    /// A zero crossing for each list of each candidate. It is zero while its conditions do not hold.
    std::vector<Zc> zcs(ZcMap map, ExpressionType const& types);

private:
    /// Twice the number of a condition, plus one for its then-branch; the outermost first.
    struct ConditionList : boost::container::static_vector<std::uint32_t, maxConditions> {
        friend std::size_t hash_value(ConditionList const& list) { return qvf::hash_range(list); }
    };

    using ListId = std::uint32_t;
    static constexpr ListId always = 0;

    /// Lists with their origins, in the order of the lists' numbers.
    using ConditionMap = boost::container::small_vector<std::pair<ListId, NumberSets::Set>, 1>;
    using Halves = std::array<ZcMap, 2>;

    /// The most that can be said of all candidates below a node.
    enum class Lists : std::uint8_t { Unconditional, NoneAbsorbable, Any };

    struct Leaf {
        std::uint32_t candidate;
        ConditionMap conditions;
    };

    struct Node {
        Halves halves;
        std::optional<std::uint32_t> leaf;
        Lists lists = Lists::Unconditional;
    };

    ListId joined(ListId outer, ListId inner);
    ListId shortestPrefix(ListId list, ConditionMap const& among) const;
    void add(ConditionMap& target, ListId list, NumberSets::Set origins);
    ConditionMap mergeConditions(ConditionMap target, ConditionMap const& source);
    ConditionMap absorbExtensions(ConditionMap const& conditions);
    Expression conjunction(ListId list) const;

    ZcMap leaf(std::uint32_t candidate, ConditionMap conditions);
    ZcMap fork(Halves const& halves);
    ZcMap prefixed(ListId list, ZcMap map);
    Leaf const* asLeaf(ZcMap map) const;
    Lists listsOf(ZcMap map) const;
    ConditionMap conditionsOf(ZcMap leaf);
    Halves halvesOf(ZcMap map, unsigned bit);

    ZcMap zip(ZcMap a, ZcMap b, unsigned bit,
              FunctionRef<ConditionMap(ConditionMap const&, ConditionMap const&)> ofLeaves,
              FunctionRef<ZcMap(ZcMap, ZcMap)> ofHalves);
    ZcMap merged(ZcMap a, ZcMap b, unsigned bit);
    bool covers(ZcMap a, ZcMap b, unsigned bit);
    ZcMap combined(ListId onThen, ListId onElse, ZcMap thenZcs, ZcMap elseZcs, unsigned bit);

    qvf::SequenceSet<ZcData> mCandidates;
    qvf::SequenceSet<Expression> mConditions;
    qvf::SequenceSet<ConditionList> mLists{ConditionList()};
    qvf::SequenceSet<Origin> mOrigins;
    NumberSets mOriginSets;
    std::vector<Leaf> mLeaves;
    std::vector<Node> mNodes{Node()};
    HashMap<std::pair<ZcMap, ZcMap>, ZcMap> mMerges;
};

} // namespace mf::core::zero_crossings
