#pragma once

#include <stdexcept>

namespace qvf {

/// A number above zero. Zero, negative numbers and NaN are refused.
template <class T>
class Positive {
public:
    struct NonPositiveValueFound : std::logic_error {
        NonPositiveValueFound()
            : std::logic_error("non-positive value found where a positive value was expected.")
        {
        }
    };

    Positive(T value) : mValue(value)
    {
        if (!(value > 0))
            throw NonPositiveValueFound();
    }

    T value() const { return mValue; }
    operator T() const { return mValue; }

private:
    T mValue;
};

} // namespace qvf
