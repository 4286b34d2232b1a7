#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace math::core {

/// A priority queue, the greatest first, for queues far larger than the cache.
///
/// Each node has four children, which lie side by side: the heap is half as deep as a binary one, and
/// a step down reads one or two cache lines instead of one for each level. Among equal items, which one
/// comes first is not defined, as with `std::priority_queue`.
template <class T, class Less = std::less<T>>
class WideHeap {
public:
    bool empty() const { return mItems.empty(); }
    std::size_t size() const { return mItems.size(); }
    T const& top() const { return mItems.front(); }

    void push(T item)
    {
        std::size_t position = mItems.size();
        mItems.push_back(item);
        while (position > 0) {
            std::size_t const parent = (position - 1) / width;
            if (!mLess(mItems[parent], item))
                break;
            mItems[position] = std::move(mItems[parent]);
            position = parent;
        }
        mItems[position] = std::move(item);
    }

    void pop()
    {
        T item = std::move(mItems.back());
        mItems.pop_back();
        if (mItems.empty())
            return;
        std::size_t position = 0;
        for (;;) {
            std::size_t const first = width * position + 1;
            if (first >= mItems.size())
                break;
            std::size_t greatest = first;
            for (std::size_t child = first + 1; child < std::min(first + width, mItems.size()); ++child)
                if (mLess(mItems[greatest], mItems[child]))
                    greatest = child;
            if (!mLess(item, mItems[greatest]))
                break;
            mItems[position] = std::move(mItems[greatest]);
            position = greatest;
        }
        mItems[position] = std::move(item);
    }

private:
    static constexpr std::size_t width = 4;

    std::vector<T> mItems;
    [[no_unique_address]] Less mLess;
};

} // namespace math::core
