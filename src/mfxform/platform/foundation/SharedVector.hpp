#pragma once

#include "mfxform/platform/foundation/CopyOnWrite.hpp"

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

namespace qvf {

/// Specialised for an element type whose freeing reads memory elsewhere, as an equation reads the nodes
/// that die with it: `ahead(elements, position)` is called for each element, from the last to the first,
/// just before it is freed, and may fetch what freeing it and those before it will read.
template <class T>
struct FreeingAhead {
};

template <class T>
concept FreedAhead = requires(std::span<T const> elements, std::size_t position)
{
    FreeingAhead<T>::ahead(elements, position);
};

/// An array with value semantics and O(1) copies. It grows in place while it is not shared.
template <class T>
class SharedVector {
public:
    using value_type = T;
    using const_iterator = T const*;
    using iterator = const_iterator;

    SharedVector() = default;
    SharedVector(std::initializer_list<T> elements) : SharedVector(std::vector<T>(elements)) {}

    SharedVector(std::vector<T> elements)
    {
        if (!elements.empty())
            mElements.write() = std::move(elements);
    }

    std::size_t size() const { return mElements.read().size(); }
    bool empty() const { return size() == 0; }
    T const* data() const { return mElements.read().data(); }
    T const* begin() const { return data(); }
    T const* end() const { return data() + size(); }
    T const& operator[](std::size_t i) const { return mElements.read()[i]; }
    T const& at(std::size_t i) const { return mElements.read().at(i); }
    T const& front() const { return mElements.read().front(); }
    T const& back() const { return mElements.read().back(); }

    /// Whether the two are copies of one and the same elements, which no change has parted yet. O(1).
    bool sharesElementsWith(SharedVector const& other) const { return mElements.sharesWith(other.mElements); }

    void reserve(std::size_t capacity) { mElements.write().reserve(capacity); }
    void push_back(T element) { mElements.write().push_back(std::move(element)); }
    void replace(std::size_t i, T element) { mElements.write()[i] = std::move(element); }
    void clear() { mElements = {}; }

    template <class... Arguments>
    void emplace_back(Arguments&&... arguments)
    {
        mElements.write().emplace_back(std::forward<Arguments>(arguments)...);
    }

    void append(SharedVector more)
    {
        if (more.empty())
            return;
        auto& elements = mElements.write();
        elements.insert(elements.end(), more.begin(), more.end());
    }

    /// The elements whose flags are set, in order.
    SharedVector selected(std::vector<bool> const& flags) const
    {
        std::vector<T> kept;
        for (std::size_t i = 0; i < size(); ++i)
            if (flags[i])
                kept.push_back((*this)[i]);
        return kept;
    }

    friend bool operator==(SharedVector const& a, SharedVector const& b)
    {
        return a.mElements.sharesWith(b.mElements) || a.mElements.read() == b.mElements.read();
    }

    /// Lexicographic.
    friend std::weak_ordering operator<=>(SharedVector const& a, SharedVector const& b)
    {
        return a.mElements.read() <=> b.mElements.read();
    }

private:
    /// A vector that frees the elements of a type with FreeingAhead from the last to the first, so
    /// that the fetches of one batch overlap. The order of freeing changes nothing else.
    struct Elements : std::vector<T> {
        using std::vector<T>::vector;
        using std::vector<T>::operator=;

        Elements() = default;
        Elements(Elements const&) = default;
        Elements(Elements&&) noexcept = default;
        Elements& operator=(Elements const&) = default;
        Elements& operator=(Elements&&) noexcept = default;

        ~Elements()
        {
            if constexpr (FreedAhead<T>) {
                // Popping never moves the elements that are left.
                std::span<T const> const all(*this);
                for (std::size_t position = all.size(); position-- > 0;) {
                    FreeingAhead<T>::ahead(all, position);
                    this->pop_back();
                }
            }
        }
    };

    CopyOnWrite<Elements> mElements;
};

} // namespace qvf
