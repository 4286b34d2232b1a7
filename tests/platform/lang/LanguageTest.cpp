/*
 * Pins down the order, text form and equality of the language's basic values: paths, array sizes
 * and constants. Equality and hash are tested together, because hashed containers need equal
 * values to have equal hashes.
 */
#include "support/Testing.hpp"

#include <cmath>

namespace lang::core {
namespace {

using namespace support;

TEST(ValuePath, OrdersByContainerThenNameThenCell)
{
    ValuePath const cell(ContainerPath("R1"), ValueTail("v", 2));
    // "z" comes first although its letter is last, because it has no container and containers are
    // compared before names.
    ValuePath const ascending[] = {path("z"), path("R1.i"), path("R1.v"), cell, path("R2.a")};

    for (std::size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_EQ(compare(ascending[i - 1], ascending[i]), Order::Before) << ascending[i];
    EXPECT_EQ(to_string(cell.withSuffix("_d")), "R1.{2}v_d");
    EXPECT_EQ(to_user_string(cell), u"R1.v{2}");
}

TEST(ArraySize, IgnoresTrailingOnesButCanKeepThem)
{
    ArraySize const kept = ArraySize::keepingRank({3, 1, 3, 1});

    EXPECT_EQ(kept.size(), 4U);
    EXPECT_EQ(ArraySize({3, 1, 3, 1}).size(), 3U);
    // A size has at least two dimensions, so one extent gains a trailing 1.
    EXPECT_EQ(ArraySize({3}).size(), 2U);
    EXPECT_EQ(kept, ArraySize({3, 1, 3}));
    EXPECT_EQ(hash_value(kept), hash_value(ArraySize({3, 1, 3})));
    // Asking for fewer dimensions multiplies the surplus into the last: 3 * 4 = 12.
    EXPECT_THAT(ArraySize({2, 3, 4}).extentsFor(2), ElementsAre(2, 12));
    // The element count would be 2 to the power 80, beyond 64 bits, and must not wrap.
    EXPECT_THROW(ArraySize({std::size_t{1} << 40, std::size_t{1} << 40}), std::length_error);
}

TEST(Constant, EqualityTellsKindAndShapeApartAndAgreesWithTheHash)
{
    Constant const distinct[] = {
        Constant(1.0), Constant(1), Constant(true), Constant(std::uint64_t{1}), column({1}), column({1, 1}),
        row({1, 1}),   zeros(0, 1), zeros(1, 0),    Constant(std::nan(""))};
    for (Constant const& a : distinct)
        for (Constant const& b : distinct)
            EXPECT_EQ(a == b, &a == &b) << a << " and " << b;

    // These pairs are equal but differ in their bits, so a hash of the raw bytes would separate
    // them.
    for (auto const& [a, b] : {std::pair(0.0, -0.0), std::pair(std::nan(""), -std::nan("1"))}) {
        EXPECT_EQ(column({a}), column({b}));
        EXPECT_EQ(hash_value(column({a})), hash_value(column({b})));
    }
}

} // namespace
} // namespace lang::core
