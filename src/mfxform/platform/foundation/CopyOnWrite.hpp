#pragma once

#include <memory>
#include <utility>

namespace qvf {

/// A `T` with O(1) copies: copies share it until one of them writes. A default-constructed or
/// moved-from holder reads as `T{}` and owns no memory.
template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() = default;
    explicit CopyOnWrite(T value) : mShared(std::make_shared<T>(std::move(value))) {}

    T const& read() const { return mShared ? *mShared : blank(); }

    T& write()
    {
        if (mShared.use_count() != 1)
            mShared = mShared ? std::make_shared<T>(*mShared) : std::make_shared<T>();
        return *mShared;
    }

    bool sharesWith(CopyOnWrite const& other) const { return mShared == other.mShared; }

private:
    static T const& blank()
    {
        static T const value{};
        return value;
    }

    std::shared_ptr<T> mShared;
};

} // namespace qvf
