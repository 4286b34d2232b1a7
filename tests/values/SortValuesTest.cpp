#include "mfxform/values/SortValues.hpp"

#include "support/Circuits.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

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
    for (auto const& [a, order] :
         {Case{1, {"a", "b", "c"}}, Case{ref("a") + 1, {"a", "b", "c"}}, Case{ref("c"), {"c", "a", "b"}}}) {
        Model m;
        m.intermediate("a", a);
        m.intermediate("b", ref("a"));
        m.parameter("c");
        ValueMap const values = m.system().values();

        ValueMap const sorted = SortValues{}(values);

        EXPECT_THAT(names(sorted), testing::ElementsAreArray(order)) << text(a);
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
        ValueMap const inOrder = isMarked ? values : values.filtered([](auto const&...) { return true; });
        ValueMap more;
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
    EXPECT_THAT(names(SortValues{}.appended(SortValues{}(m.system().values()), more)),
                ElementsAre("z", "a", "b"));
}

} // namespace
} // namespace mf::core
