#pragma once

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <vector>

namespace lang::core {

/// The extents of an array. Arrays are column-major and indexed from 0; an extent may be 0, and the
/// rank is at least 2 and has no limit. Every extent past the rank is 1, and comparisons and the
/// hash ignore trailing 1s.
class ArraySize {
public:
    /// 1x1
    ArraySize() = default;

    /// Drops trailing 1s beyond the second extent.
    ArraySize(std::initializer_list<std::size_t> extents) : ArraySize(std::vector(extents)) {}
    explicit ArraySize(std::vector<std::size_t> extents);

    /// Keeps every extent. A derivative by an array needs that: its rank tells where the result's
    /// extents end and the variable's begin.
    static ArraySize keepingRank(std::vector<std::size_t> const& extents);

    /// The rank.
    std::size_t size() const { return 2 + mMore.size(); }

    std::size_t operator[](std::size_t dimension) const
    {
        return dimension == 0       ? mRows
               : dimension == 1     ? mColumns
               : dimension < size() ? mMore[dimension - 2]
                                    : 1;
    }

    std::size_t m() const { return mRows; }
    std::size_t n() const { return mColumns; }
    std::size_t numElements() const { return mCount; }
    /// A single row or a single column, of rank 2.
    bool isVector() const { return size() == 2 && (mRows == 1 || mColumns == 1); }

    std::vector<std::size_t> extents() const;

    /// The extents as `count` indices see them: the last index runs over all remaining dimensions.
    std::vector<std::size_t> extentsFor(std::size_t count) const;

    /// Throws a MessageException unless `position` is that of an element.
    void check(std::size_t position) const;

    friend std::strong_ordering operator<=>(ArraySize const& a, ArraySize const& b);
    friend bool operator==(ArraySize const& a, ArraySize const& b) { return std::is_eq(a <=> b); }

private:
    std::size_t mRows = 1;
    std::size_t mColumns = 1;
    std::size_t mCount = 1;
    std::vector<std::size_t> mMore;
};

std::size_t hash_value(ArraySize const& size);

/// "2x3"
std::string to_string(ArraySize const& size);
std::ostream& operator<<(std::ostream& out, ArraySize const& size);

} // namespace lang::core
