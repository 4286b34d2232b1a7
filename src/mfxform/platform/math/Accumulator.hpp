#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace math::core {

/// The work vector of a sparse substitution: terms are added at any index and taken out in order, the highest
/// index first (the lowest with `std::greater`). It costs time only for the indices in use, and an emptied
/// one can be used again.
template <class Value, class Order = std::less<int>>
class Accumulator {
public:
    struct Term {
        int index;
        Value value;
    };

    explicit Accumulator(std::size_t size) : mValues(size) {}

    void add(int index, Value const& value)
    {
        auto& sum = mValues[index];
        if (!sum) {
            sum.emplace();
            mPending.push(index);
        }
        *sum = *sum + value;
    }

    /// Removes the first term whose sum is not zero.
    std::optional<Term> take()
    {
        while (!mPending.empty()) {
            Term const term{mPending.top(), *mValues[mPending.top()]};
            mPending.pop();
            mValues[term.index].reset();
            if (term.value != Value{})
                return term;
        }
        return std::nullopt;
    }

private:
    std::vector<std::optional<Value>> mValues;
    std::priority_queue<int, std::vector<int>, Order> mPending;
};

} // namespace math::core
