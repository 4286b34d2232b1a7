#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace math::core {

/// Many small arrays that grow, kept in one buffer.
///
/// A vector for each row and column of a large matrix scatters their storage over the heap, and
/// allocating and freeing them costs more than the work on them. Here an array that outgrows its block
/// moves to a new block at the end of the buffer, twice as large. The old block is not used again, so the
/// buffer holds less than four times the largest sizes that the arrays reach, and arrays that grow at the
/// same time lie side by side.
template <class T>
class ArrayPool {
public:
    /// Where an array lies. Owned by the caller; a default one is empty.
    struct Array {
        std::uint32_t start = 0;
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
    };

    /// Makes room for this many items in all, so that the buffer is not copied as it grows. Room that is
    /// never used costs no memory, as the system maps a page only when it is first written.
    void reserve(std::size_t items) { mItems.reserve(items); }

    /// Valid until the next `push_back` to any array.
    std::span<T> operator[](Array const& array) { return {mItems.data() + array.start, array.size}; }
    T const* data(Array const& array) const { return mItems.data() + array.start; }

    void push_back(Array& array, T item)
    {
        if (array.size == array.capacity)
            move(array, array.capacity == 0 ? smallest : 2 * std::size_t{array.capacity});
        mItems[array.start + array.size++] = std::move(item);
    }

    /// Keeps the first `size` items; the block stays with the array.
    static void shrink(Array& array, std::size_t size) { array.size = static_cast<std::uint32_t>(size); }

private:
    static constexpr std::size_t smallest = 2;

    void move(Array& array, std::size_t capacity)
    {
        std::size_t const start = mItems.size();
        if (start + capacity > UINT32_MAX)
            throw std::length_error("An array pool cannot hold this many items.");
        // The old block moves with the buffer, so it is copied from after the buffer has grown.
        mItems.resize(start + capacity);
        std::copy_n(mItems.begin() + array.start, array.size, mItems.begin() + start);
        array.start = static_cast<std::uint32_t>(start);
        array.capacity = static_cast<std::uint32_t>(capacity);
    }

    std::vector<T> mItems;
};

} // namespace math::core
