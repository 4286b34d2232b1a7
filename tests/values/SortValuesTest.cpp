/*
 * Checks the order in which SortValues puts the values of a system: what a value uses comes before
 * it, and ties are settled by path. Hand-made maps pin down the exact order for cycles, undefined
 * names, delays and names with long common starts. The other half is about appended, which adds
 * new values to a map already sorted. Its result is compared with a full sort of the old and new
 * values together, first on chosen cases and then on random maps.
 */
#include "mfxform/values/SortValues.hpp"

#include "support/Circuits.hpp"
#include "support/Testing.hpp"

#include <array>
#include <random>

namespace mf::core {
namespace {

using namespace support;

// The walk starts from the paths in ascending order and puts out a value after what it uses. a
// comes first; b needs c, which needs a, so c and b follow; d needs e, so e and then d end the
// list. The name "undefined" has no value in the map and is passed over. Were the first argument
// of the Delayed counted, b and d would form a cycle.
TEST(SortValues, GivesThePostorderOverAscendingPathsWhateverTheInputOrder)
{
    Model m;
    m.intermediate("d", ref("e") + ref("b"));
    m.parameter("a");
    m.intermediate("e", dot(ref("c")) * ref("undefined"));
    m.variable("c", ref("a"));
    m.add("b", Delayed(ref("d"), 1, ref("c"), 1)); // only the history counts

    for (unsigned seed = 0; seed < 10; ++seed)
        EXPECT_THAT(names(SortValues{}(shuffled(m.system(), seed)).values()),
                    ElementsAre("a", "c", "b", "e", "d"));
}

// From a the walk goes to d, then b, which uses d again and z. z lies outside the cycle and comes
// first, then b and d side by side, then a. c is used by nothing and waits for its own turn.
TEST(SortValues, KeepsACycleTogetherAfterWhatItUses)
{
    Model m;
    m.intermediate("a", ref("d"));
    m.intermediate("b", ref("d") + ref("z"));
    m.parameter("c");
    m.intermediate("d", ref("b"));
    m.parameter("z");

    EXPECT_THAT(names(SortValues{}(m.system().values())), ElementsAre("z", "b", "d", "a", "c"));
}

// A walk by plain recursion could run out of stack on a chain of this length. The map holds
// 100'001 values, x and the links that build on it, so the last one is at position 100'000.
TEST(SortValues, OrdersALongChain)
{
    ValueMap const sorted = SortValues{}(shuffled(intermediate_chain(100'000)).values());

    EXPECT_EQ(sorted.nth(0).first, path("x"));
    EXPECT_EQ(sorted.nth(100'000).first, path("w100000"));
}

TEST(SortValues, MovesAMapInPathOrderOnlyForAReferenceForward)
{
    struct Case {
        Expression a;
        Strings order;
    };
    // A value that uses itself, as in the second case, does not count as a forward reference. In
    // the third, a uses c from further down, so c moves to the front and b stays behind a.
    for (auto const& [a, order] :
         {Case{1, {"a", "b", "c"}}, Case{ref("a") + 1, {"a", "b", "c"}}, Case{ref("c"), {"c", "a", "b"}}}) {
        Model m;
        m.intermediate("a", a);
        m.intermediate("b", ref("a"));
        m.parameter("c");
        ValueMap const values = m.system().values();

        ValueMap const sorted = SortValues{}(values);

        EXPECT_THAT(names(sorted), testing::ElementsAreArray(order)) << text(a);
        // Equal begin iterators mean that the sorted map shares the storage of the input and
        // nothing was copied. That is expected just where a keeps its first place.
        EXPECT_EQ(sorted.begin() == values.begin(), order.front() == "a") << text(a);
    }
}

TEST(SortValues, OrdersNamesByTheirBytesAlsoBeyondTheFirstEight)
{
    Model m;
    for (char const* name : {"abcdefgh1", "\u00e9", "ab0", "z", "abcdefgh0", "ab", "a"})
        m.parameter(name);

    EXPECT_THAT(names(SortValues{}(m.system().values())),
                ElementsAre("a", "ab", "ab0", "abcdefgh0", "abcdefgh1", "z", "\u00e9"));
}

TEST(SortValues, GivesValuesAppendedTheOrderOfASortOfAll)
{
    struct Case {
        char const* what;
        Expression firstUse; // of "m0", which "m1" uses in turn
        bool isMarked = true;
    };
    for (auto const& [what, firstUse, isMarked] :
         {Case{"a chain from the last value", ref("B.d") + ref("A.b")}, Case{"nothing of the map", 1},
          Case{"a cycle", ref("C.c")}, Case{"a map not known to be in order", ref("B.d"), false}}) {
        Model m;
        m.parameter("A.a");
        m.intermediate("A.b", ref("A.a"));
        m.intermediate("B.d", 2 * ref("A.b") + ref("B.e"));
        m.parameter("B.e");
        m.intermediate("C.c", ref("C.d"));
        m.intermediate("C.d", ref("C.c") + ref("A.a"));
        ValueMap const values = SortValues{}(m.system().values());
        // This filter keeps every value, so the contents and their order stay the same, but the
        // resulting map no longer counts as sorted. appended must give the right order without
        // that knowledge too.
        ValueMap const inOrder = isMarked ? values : values.filtered([](auto const&...) { return true; });
        ValueMap more;
        // m1 goes in ahead of m0, which it uses, so the new values are not in order among
        // themselves either.
        more.insert(path("m1"), Intermediate(ref("m0") + ref("B.e")));
        more.insert(path("m0"), Intermediate(firstUse));
        ValueMap all = values;
        all.append(more);

        EXPECT_THAT(names(SortValues{}.appended(inOrder, more)), ElementsAreArray(names(SortValues{}(all))))
            << what;
    }
    // Where a path of the new values comes after one of the map, their roots are not all first.
    Model m;
    m.parameter("z");
    m.intermediate("a", ref("z"));
    ValueMap more;
    more.insert(path("b"), Intermediate(ref("z")));
    // a is walked first and brings z with it, then b follows. Taking the new value first would
    // give z, b, a.
    EXPECT_THAT(names(SortValues{}.appended(SortValues{}(m.system().values()), more)),
                ElementsAre("z", "a", "b"));
}

/// Of the paths and one of the containers or none, so that the maps below hold values of both.
ValuePath random_path(std::mt19937& random, char first, bool withContainer)
{
    constexpr std::array containers{"A", "Ab", "B", "Z"};
    constexpr unsigned nameCount = 30;
    std::string const name = first + std::to_string(random() % nameCount);
    return path(withContainer ? std::string(containers[random() % containers.size()]) + "." + name : name);
}

/// A sum of up to `uses` of the targets and their derivatives.
Expression random_uses(std::mt19937& random, std::vector<ValuePath> const& targets, unsigned uses)
{
    Expression e = 1;
    // The check for empty targets also keeps the modulo below from dividing by zero; the result is
    // then the plain 1.
    for (unsigned k = 0; k < uses && !targets.empty(); ++k) {
        ValuePath const& target = targets[random() % targets.size()];
        e = e + (random() % 4 == 0 ? Expression(Dot(target)) : Expression(target));
    }
    return e;
}

// Draws until it has enough different paths, so makePath must be able to supply that many or the
// loop does not end. The callers ask for at most 12, out of 30 names.
std::vector<ValuePath> distinct_paths(std::size_t count, auto makePath)
{
    std::vector<ValuePath> paths;
    while (paths.size() < count)
        if (ValuePath p = makePath(); std::ranges::find(paths, p) == paths.end())
            paths.push_back(std::move(p));
    return paths;
}

// Maps with and without cycles, new values whose paths come first, last or among the old ones, which name
// the map and one another: the short way must give what the whole sort gives, whichever way it takes.
TEST(SortValues, GivesRandomValuesAppendedTheOrderOfASortOfAll)
{
    constexpr unsigned seeds = 2000;
    for (unsigned seed = 0; seed < seeds; ++seed) {
        std::mt19937 random(seed);
        std::vector<ValuePath> const old =
            distinct_paths(1 + random() % 12, [&] { return random_path(random, 'm', random() % 3 != 0); });
        bool const mayCycle = random() % 3 == 0;
        ValueMap map;
        for (std::size_t i = 0; i < old.size(); ++i) {
            std::vector<ValuePath> targets;
            // Without cycles a value may use just those with a smaller index, which rules a cycle
            // out. Otherwise it may use the others freely and itself one time in five.
            for (std::size_t j = 0; j < old.size(); ++j)
                if (mayCycle ? j != i || random() % 5 == 0 : j < i)
                    targets.push_back(old[j]);
            map.insert(old[i], random() % 3 == 0
                                   ? Value(ConstantValue(Constant(1.0)))
                                   : Value(Intermediate(random_uses(random, targets, random() % 3))));
        }
        ValueMap const inOrder = SortValues{}(map);

        unsigned const where = random() % 6; // 0: after the map, 1: among it, else before it
        std::vector<ValuePath> const added = distinct_paths(1 + random() % 6, [&] {
            for (;;)
                if (ValuePath p = random_path(random, where == 0 ? 'z' : 'c', where == 1);
                    std::ranges::find(old, p) == old.end())
                    return p;
        });
        ValueMap more;
        for (ValuePath const& p : added) {
            // New values may use old ones, one another and themselves, but no old value uses a new
            // one.
            std::vector<ValuePath> targets = old;
            for (ValuePath const& other : added)
                if (random() % 2 == 0)
                    targets.push_back(other);
            more.insert(p, Intermediate(random_uses(random, targets, random() % 4)));
        }
        ValueMap all = inOrder;
        all.append(more);

        // The seed in the message is enough to repeat a failure, as it alone starts the random
        // engine.
        ASSERT_EQ(names(SortValues{}.appended(inOrder, more)), names(SortValues{}(all))) << "seed " << seed;
    }
}

} // namespace
} // namespace mf::core
