/*
 * Tests the small building blocks that other code rests on: containers that share storage between
 * copies, interned identifiers, text conversion, checked numbers, exceptions with causes, deep
 * recursion and termination. The container tests copy first and then change one side, so that an
 * expectation on the other side shows whether shared storage was detached in time. The
 * specialisation for Flag stands between two unnamed namespaces, because it must belong to qvf and
 * be declared before a map of Flag is first used.
 */
#include "mfxform/platform/foundation/Positive.hpp"
#include "mfxform/platform/foundation/SequenceMap.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "support/Testing.hpp"

#include <cmath>
#include <thread>

namespace qvf {
namespace {

using namespace support;

TEST(SequenceMap, KeepsOrderAndFirstEntriesAndNeverChangesACopy)
{
    SequenceMap<std::string, int> map{{"b", 1}, {"a", 2}};
    auto const copy = map;

    // A refused insert leaves value 1 in place, while assign replaces the value of a present key
    // without moving it, so "a" stays second.
    EXPECT_FALSE(map.insert("b", 3));
    map.assign("a", 4);
    map.insert("c", 5);

    EXPECT_THAT(map, ElementsAre(std::pair("b", 1), std::pair("a", 4), std::pair("c", 5)));
    EXPECT_THAT(copy, ElementsAre(std::pair("b", 1), std::pair("a", 2)));
    EXPECT_THAT([&] { copy.at("c"); },
                testing::ThrowsMessage<std::out_of_range>("Unable to find key in unordered_map."));
}

TEST(SequenceMap, MarkBelongsToTheContentsAndGoesWithAnyChange)
{
    SequenceMap<std::string, int> map{{"a", 1}, {"b", 2}};
    map.mark();
    auto copy = map;
    EXPECT_TRUE(copy.isMarked());

    copy.replaceAt(0, 3); // a shared copy that changes
    EXPECT_FALSE(copy.isMarked());
    EXPECT_TRUE(map.isMarked());

    // The copy took its own storage when it changed, so nothing shares this one any more and the
    // mark must be cleared without a detach.
    map.assign("b", 4); // the only owner, changing in place
    EXPECT_FALSE(map.isMarked());
}

/// A mapped type that a map summarises by one bit for each value.
struct Flag {
    unsigned bit;
};

} // namespace

template <>
struct MapSummary<Flag> {
    // The shift is done in 64 bits and is defined only for bit numbers below 64.
    static std::uint64_t of(Flag flag) { return std::uint64_t{1} << flag.bit; }
};

namespace {

TEST(SequenceMap, SummaryHoldsEveryValueThatTheContentsWereGiven)
{
    SequenceMap<std::string, Flag> map{{"a", {0}}};
    auto const copy = map;

    EXPECT_FALSE(map.insert("a", {1})); // refused, so not summarised
    map.insert("b", {2});
    map.assign("a", {3});
    map.replaceAt(1, {4}); // the replaced bit 2 stays: a set bit only says that a value may have it

    // Bits 0, 2, 3 and 4 come from the first entry, the insert, the assign and the replacement.
    // Bit 1 would show that a refused value had been counted.
    EXPECT_EQ(map.summary(), 0b11101U);
    EXPECT_EQ(copy.summary(), 0b1U);
    // Filtering builds the summary anew from what remains, so b gives bit 4 alone and the stale
    // bit 2 is gone.
    auto const onlyB = map.filtered([](std::string const& key, Flag) { return key == "b"; });
    EXPECT_EQ(onlyB.summary(), 0b10000U);
    EXPECT_EQ((SequenceMap<std::string, Flag>().summary()), 0U);

    // Once a reference is handed out the map cannot know what is written, so the summary must
    // claim every bit until clear starts afresh.
    map["c"].bit = 5; // written through a reference, unseen
    EXPECT_EQ(map.summary(), ~std::uint64_t{0});
    map.clear();
    EXPECT_EQ(map.summary(), 0U);
}

TEST(SharedVector, GrowsInPlaceOnlyWhileUnshared)
{
    SharedVector<int> numbers{1};
    numbers.reserve(8);
    int const* const storage = numbers.data();
    numbers.push_back(2);
    EXPECT_EQ(numbers.data(), storage);

    auto const copy = numbers;
    // The source is the very vector that grows, and it is shared with the copy, so both old
    // elements must be read correctly across the change of storage.
    numbers.append(numbers);
    EXPECT_THAT(numbers, ElementsAre(1, 2, 1, 2));
    EXPECT_THAT(copy, ElementsAre(1, 2));
}

TEST(ZtId, IsInternedAcrossThreadsAndOrdersByText)
{
    std::vector<ZtId> seen[2];
    auto const internAll = [](std::vector<ZtId>& ids) {
        // Counting down interns "id2" before "id1", so an order by time of interning would fail
        // the comparison below.
        for (int i = 2000; i > 0; --i)
            ids.emplace_back("id" + std::to_string(i));
    };
    std::thread other(internAll, std::ref(seen[0]));
    internAll(seen[1]);
    other.join();

    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_LT(ZtId("id1"), ZtId("id2")); // interned the other way round
    EXPECT_LT(BasicZtIdPath<1>("a"), BasicZtIdPath<1>("a.b"));
    // Paths compare segment by segment: "a" precedes "a-b". As plain text the order would be
    // reversed, since '-' sorts before '.'.
    EXPECT_LT(BasicZtIdPath<1>("a.z"), BasicZtIdPath<1>("a-b"));
    EXPECT_EQ(failure_of([] { BasicZtIdPath<1>(""); }).id, "IdPathTooShort");
    EXPECT_EQ(failure_of([] { BasicZtIdPath<1>("a..b"); }).id, "InvalidIdentifier");
}

TEST(Text, ConvertsBetweenEncodingsAndSurvivesMalformedInput)
{
    EXPECT_EQ(utf8_string_to_ustring("\u03a9\U0001f50c"), u"\u03a9\U0001f50c");
    EXPECT_EQ(ustring_to_utf8_string(u"\u03a9\U0001f50c"), "\u03a9\U0001f50c");
    // 0xce opens a two-byte sequence that z does not continue, and 0xff never occurs in UTF-8.
    // Each becomes one replacement character, and z must not be swallowed.
    EXPECT_EQ(utf8_string_to_ustring("a\xce"
                                     "z\xff"),
              u"a\ufffdz\ufffd");
}

TEST(Positive, RefusesZeroAndNaN)
{
    EXPECT_EQ(Positive(1e-6), 1e-6);
    // NaN fails every ordered comparison, so a test for values at or below zero would let it
    // through.
    for (double const bad : {0.0, -1.0, std::nan("")})
        EXPECT_THROW(Positive<double>{bad}, Positive<double>::NonPositiveValueFound);
}

TEST(Exception, TellsItsWholeStoryAndKeepsEmptyCauses)
{
    Model m;
    Origin const resistor = m.origin("Circuit/R1");
    MessageException exception(platform_message("UndefinedValue", {u"R1.v"}));
    Message const untranslated({"host", "NoText", {std::int64_t{3}, "x"}});
    // The first cause has neither origin nor message. It adds no line to the text but still counts
    // among the three causes read back from the clone.
    add_exception_causes(mapper_from(m.system().notes()),
                         {OptionalOrigin(), resistor, {untranslated, resistor}}, exception);

    EXPECT_STREQ(exception.what(),
                 "'R1.v' is used, but not defined.\n  - [Circuit/R1]\n  - NoText: 3, x [Circuit/R1]");
    Causes const causes = causes_of(*exception.clone());
    ASSERT_THAT(causes, SizeIs(3));
    EXPECT_FALSE(causes[0].origin || causes[0].message);
    EXPECT_EQ(causes[2].origin, resistor);
    EXPECT_EQ(causes[2].message, untranslated);
}

std::size_t descend(std::size_t levels, bool fail)
{
    if (levels == 0)
        return fail ? throw std::runtime_error("bottom") : 0;
    // The volatile kilobyte keeps each frame large, about 30 MB over 30,000 levels, and the
    // additions after the call rule out a tail call. The ballast is zero, so the result equals the
    // number of levels.
    char volatile ballast[1024] = {};
    return with_stack_room([&] { return descend(levels - 1, fail); }) + 1 + ballast[0];
}

TEST(StackGuard, CarriesResultsAndExceptionsAcrossSegmentsOnAnyThread)
{
    auto const dive = [] {
        EXPECT_THROW(descend(30'000, true), std::runtime_error);
        EXPECT_EQ(descend(30'000, false), 30'000U);
    };
    dive();
    std::thread(dive).join();
}

TEST(TerminateDeathTest, PrintsItsArguments)
{
    EXPECT_DEATH(foundation::core::diag::terminate("broken", "Unit", 7, "f()"), "Unit:7: f\\(\\): broken");
}

} // namespace
} // namespace qvf
