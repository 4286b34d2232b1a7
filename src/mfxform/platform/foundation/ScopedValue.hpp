#pragma once

#include <type_traits>
#include <utility>

namespace qvf {

/// Gives a variable a value until the end of the scope.
template <class T>
class ScopedValue {
public:
    ScopedValue(T& variable, std::type_identity_t<T> value)
        : mVariable(variable), mSaved(std::exchange(variable, std::move(value)))
    {
    }

    ScopedValue(ScopedValue const&) = delete;
    ScopedValue& operator=(ScopedValue const&) = delete;
    ~ScopedValue() { mVariable = std::move(mSaved); }

private:
    T& mVariable;
    T mSaved;
};

} // namespace qvf
