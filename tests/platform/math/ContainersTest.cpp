/*
 * Runs two containers through fixed random sequences next to a simple standard model, and compares
 * the contents. The seeds are constant, so a failure can be repeated from the seed in its trace.
 */
#include "mfxform/platform/math/ArrayPool.hpp"
#include "mfxform/platform/math/WideHeap.hpp"

#include <gmock/gmock.h>

#include <queue>
#include <random>
#include <vector>

namespace math::core {
namespace {

using testing::ElementsAreArray;

TEST(ArrayPool, KeepsEachArrayWhileOthersGrowAndShrink)
{
    for (unsigned const seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        ArrayPool<int> pool;
        std::vector<ArrayPool<int>::Array> arrays(7);
        std::vector<std::vector<int>> expected(arrays.size());
        for (int item = 0; item < 2000; ++item) {
            std::size_t const k = random() % arrays.size();
            // About one step in ten halves an array and the others append, so seven arrays of
            // uneven length keep changing in turn within one pool. Halving an empty array leaves
            // it empty, which covers shrinking before the first push.
            if (random() % 10 == 0) {
                std::size_t const size = expected[k].size() / 2;
                pool.shrink(arrays[k], size);
                expected[k].resize(size);
            } else {
                pool.push_back(arrays[k], item);
                expected[k].push_back(item);
            }
        }
        // Checking waits until all changes are done, so damage that one array's growth does to
        // another is still seen.
        for (std::size_t k = 0; k < arrays.size(); ++k)
            EXPECT_THAT(pool[arrays[k]], ElementsAreArray(expected[k])) << "array " << k;
    }
}

TEST(WideHeap, GivesTheGreatestFirstAsPushesAndPopsInterleave)
{
    struct Case {
        unsigned seed;
        int pushes;
        int distinct; // few distinct values give many equal ones
    };
    for (auto const [seed, pushes, distinct] :
         {Case{1, 1, 10}, Case{2, 5, 3}, Case{3, 1000, 1000000}, Case{4, 1000, 4}}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        WideHeap<int> heap;
        std::priority_queue<int> expected;
        for (int push = 0; push < pushes; ++push) {
            int const value = static_cast<int>(random() % distinct);
            heap.push(value);
            expected.push(value);
            // Each push is followed by zero or more pops, on average about half a pop. The heap is
            // thus tested at many sizes and still holds a good share of the values for the final
            // drain. Both containers pop in the same step expression, after their tops have been
            // compared.
            for (; random() % 3 == 0 && !expected.empty(); expected.pop(), heap.pop())
                ASSERT_EQ(heap.top(), expected.top());
        }
        for (; !expected.empty(); expected.pop(), heap.pop())
            ASSERT_EQ(heap.top(), expected.top());
        EXPECT_TRUE(heap.empty());
    }
}

} // namespace
} // namespace math::core
