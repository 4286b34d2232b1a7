/*
 * Builds, compares and prints array extents. Both ways of construction end in keepingRank, which
 * alone fills the fields and the element count, so the count always matches the extents.
 * Comparison and hash must agree that trailing 1s do not matter.
 */
#include "mfxform/platform/lang/ArraySize.hpp"

#include "mfxform/platform/foundation/Exception.hpp"
#include "mfxform/platform/foundation/Hash.hpp"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace lang::core {

ArraySize::ArraySize(std::vector<std::size_t> extents)
{
    // {5, 1} shrinks to {5} and {1, 1} to nothing; the default members put the missing 1s back.
    while (!extents.empty() && extents.back() == 1)
        extents.pop_back();
    *this = keepingRank(extents);
}

ArraySize ArraySize::keepingRank(std::vector<std::size_t> const& extents)
{
    ArraySize size;
    if (!extents.empty())
        size.mRows = extents[0];
    if (extents.size() > 1) {
        size.mColumns = extents[1];
        size.mMore.assign(extents.begin() + 2, extents.end());
    }
    // The product is checked from left to right, so an overflow throws even if a later extent is
    // 0.
    for (std::size_t const extent : extents)
        if (__builtin_mul_overflow(size.mCount, extent, &size.mCount))
            throw std::length_error("An array of size " + to_string(size) + " has too many elements.");
    return size;
}

std::vector<std::size_t> ArraySize::extents() const
{
    return extentsFor(size());
}

std::vector<std::size_t> ArraySize::extentsFor(std::size_t count) const
{
    std::vector<std::size_t> extents(count, 1);
    // 2x3x4 seen by two indices is {2, 12}, and by four {2, 3, 4, 1}. The test for a zero count
    // keeps `count - 1` from wrapping around.
    for (std::size_t dimension = 0; count > 0 && dimension < size(); ++dimension)
        extents[std::min(dimension, count - 1)] *= (*this)[dimension];
    return extents;
}

void ArraySize::check(std::size_t position) const
{
    if (position >= mCount)
        throw qvf::MessageException(
            qvf::platform_message("IndexOutOfRange", {std::to_string(position), std::to_string(mCount)}));
}

std::strong_ordering operator<=>(ArraySize const& a, ArraySize const& b)
{
    // Goes up to the larger rank, where the shorter size reads 1. The first difference decides,
    // not the element count.
    for (std::size_t dimension = 0; dimension < std::max(a.size(), b.size()); ++dimension)
        if (a[dimension] != b[dimension])
            return a[dimension] <=> b[dimension];
    return std::strong_ordering::equal;
}

std::size_t hash_value(ArraySize const& size)
{
    // Leaves out the rank, because 2x3 and 2x3x1 are equal and must hash alike.
    return qvf::hash_of(size.m(), size.n(), size.numElements());
}

std::string to_string(ArraySize const& size)
{
    std::string text = std::to_string(size.m());
    for (std::size_t dimension = 1; dimension < size.size(); ++dimension)
        text += 'x' + std::to_string(size[dimension]);
    return text;
}

std::ostream& operator<<(std::ostream& out, ArraySize const& size)
{
    return out << to_string(size);
}

} // namespace lang::core
