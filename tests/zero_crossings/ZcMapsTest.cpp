/*
 * Tests ZcMaps against a simple model with random operations. Each step builds one new map both
 * ways, from recent maps or the empty one, by merging or by joining two branches under a
 * condition. Both results are then turned into sets of guarded expressions with their origins,
 * which must be equal.
 */
#include "mfxform/zero_crossings/detail/ZcMaps.hpp"

#include "support/Random.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;
using namespace zero_crossings;

// The oracle: the same rules on plain maps, which are copied at every step.

using List = std::vector<std::pair<int, bool>>;
using Lists = std::map<List, OriginSet>;
using PlainMap = std::map<int, Lists>;

// Keeps at most the first ten conditions, so lists that differ only after that become one entry
// with the origins of both.
void add(Lists& lists, List list, OriginSet const& origins)
{
    list.resize(std::min<std::size_t>(list.size(), 10));
    lists[list].insert(origins.begin(), origins.end());
}

// More than ten lists collapse into the single empty list, which stands for no guard, with the
// union of their origins.
Lists capped(Lists const& lists)
{
    Lists kept;
    for (auto const& [list, origins] : lists)
        add(kept, lists.size() > 10 ? List() : list, origins);
    return kept;
}

PlainMap merged(PlainMap a, PlainMap const& b)
{
    for (auto [candidate, lists] : b) {
        if (a.emplace(candidate, lists).second)
            continue;
        for (auto const& [list, origins] : std::exchange(a[candidate], {}))
            add(lists, list, origins);
        std::optional<List> head;
        // Map order puts a list before its extensions, so comparing with the last kept head is
        // enough: {(1,true)} absorbs {(1,true),(2,false)} along with its origins, and the empty
        // list absorbs everything.
        for (auto const& [list, origins] : capped(lists)) {
            if (!head || std::ranges::mismatch(*head, list).in1 != head->end())
                head = list;
            add(a[candidate], *head, origins);
        }
    }
    return a;
}

PlainMap combined(int condition, PlainMap const& onThen, PlainMap const& onElse)
{
    PlainMap result;
    for (bool const isThen : {true, false}) {
        // This is a copy because the operator[] lookup below inserts candidates that the other
        // branch lacks.
        PlainMap other = isThen ? onElse : onThen;
        for (auto const& [candidate, lists] : isThen ? onThen : onElse)
            for (auto [list, origins] : lists) {
                // A list found in both branches applies whichever way the condition goes, so it
                // stays as it is. With condition 3, {(1,true)} found only in the then branch
                // becomes {(3,true),(1,true)}.
                List guarded = list;
                if (!other[candidate].contains(list))
                    guarded.insert(guarded.begin(), {condition, isThen});
                add(result[candidate], guarded, origins);
            }
    }
    for (auto& entry : result)
        entry.second = capped(entry.second);
    return result;
}

std::set<std::pair<Expression, OriginSet>> crossings(PlainMap const& map)
{
    std::set<std::pair<Expression, OriginSet>> result;
    for (auto const& [candidate, lists] : map)
        for (auto const& [list, origins] : lists) {
            std::optional<Expression> all;
            for (auto const& [condition, isThen] : list) {
                Expression const term = isThen ? Expression(condition) : !Expression(condition);
                all = all ? term && *all : term;
            }
            result.emplace(all ? Conditional(*all, candidate, 0) : Expression(candidate), origins);
        }
    return result;
}

TEST(ZcMaps, SharingChangesNoResult)
{
    for (unsigned seed = 0; seed < 40; ++seed) {
        Random random(seed);
        ZcMaps maps;
        std::vector<std::pair<ZcMap, PlainMap>> made(1);
        auto const recent = [&] {
            return made[made.size() - 1 - random.below(std::min<std::size_t>(made.size(), 4))];
        };
        for (int step = 0; step < 120; ++step) {
            auto const [a, plainA] = recent();
            auto const [b, plainB] = random.below(3) ? recent() : made.front();
            int const candidate = random.below(12), condition = random.below(2 + seed % 5);
            Origin const origin(random.below(5), 0);
            // The seed shifts the mix: actions 1 to 1 + seed % 4 merge, so just 1 for seed 0 but 1
            // to 4 for seed 3. The remaining actions join branches, with odd and even ones
            // swapping the sides.
            if (auto const action = random.below(8); action == 0)
                made.emplace_back(maps.merged(a, maps.unconditional({candidate, ZcType::Sign}, origin)),
                                  merged(plainA, {{candidate, {{{}, {origin}}}}}));
            else if (action < 2 + seed % 4)
                made.emplace_back(maps.merged(a, b), merged(plainA, plainB));
            else if (action % 2)
                made.emplace_back(maps.combineBranches(condition, a, b), combined(condition, plainA, plainB));
            else
                made.emplace_back(maps.combineBranches(condition, b, a), combined(condition, plainB, plainA));

            std::set<std::pair<Expression, OriginSet>> found;
            // A failed insertion means that the same expression and origins were reported twice.
            for (Zc const& zc : maps.zcs(made.back().first, {}))
                ASSERT_TRUE(found.emplace(zc.expression(), zc.origins()).second);
            ASSERT_EQ(found, crossings(made.back().second)) << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
} // namespace mf::core
