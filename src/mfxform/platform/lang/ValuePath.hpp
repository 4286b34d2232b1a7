#pragma once

#include "mfxform/platform/foundation/Text.hpp"
#include "mfxform/platform/foundation/ZtId.hpp"
#include "mfxform/platform/lang/Order.hpp"

#include <optional>

namespace lang::core {

/// Names the component that a value belongs to. Any text will do, the empty one too.
class ContainerPath : public qvf::TableString {
public:
    ContainerPath() = default;
    explicit ContainerPath(std::string_view text) : TableString(text) {}
};

using PathElementIndex = std::size_t;

/// A value's own name, and its index if it is a cell of a cell array.
class ValueTail {
public:
    ValueTail() = default;

    explicit ValueTail(std::string_view name, std::optional<PathElementIndex> index = {})
        : mName(name), mIndex(index)
    {
    }

    std::string_view name() const { return mName.view(); }
    std::optional<PathElementIndex> const& index() const { return mIndex; }

    /// Asks the processor for the interned entry of the name, which `name` reads first.
    void prefetch() const { mName.prefetch(); }

    friend std::strong_ordering operator<=>(ValueTail const&, ValueTail const&) = default;
    friend std::size_t hash_value(ValueTail const& tail) { return qvf::hash_of(tail.mName, tail.mIndex); }

private:
    qvf::TableString mName;
    std::optional<PathElementIndex> mIndex;
};

/// The name of a value in a system. Paths are interned: copying, hashing and `==` touch no text.
/// They order by container, then name, then cell index, each text by its bytes.
class ValuePath {
public:
    ValuePath();
    ValuePath(ContainerPath head, ValueTail const& tail);

    /// A path without a container; `name` is taken whole, dots included.
    explicit ValuePath(std::string_view name) : ValuePath(ContainerPath(), ValueTail(name)) {}

    ContainerPath const& head() const { return mEntry->head; }
    ValueTail const& tail() const { return mEntry->tail; }

    /// Asks the processor for the interned entries of the container and the name. It reads the path's
    /// own entry, so a loop over many paths fetches that some steps before.
    void prefetchTextEntries() const
    {
        head().prefetch();
        tail().prefetch();
    }

    /// The path with the same container and cell index, and `suffix` behind the name.
    ValuePath withSuffix(std::string_view suffix) const;

    friend bool operator==(ValuePath const& a, ValuePath const& b) { return a.mEntry == b.mEntry; }

    friend std::strong_ordering operator<=>(ValuePath const& a, ValuePath const& b)
    {
        return a.head() == b.head() ? a.tail() <=> b.tail() : a.head() <=> b.head();
    }

    friend std::size_t hash_value(ValuePath const& path) { return path.mHash; }

private:
    struct Entry {
        ContainerPath head;
        ValueTail tail;
        std::size_t hash;
    };

    std::size_t mHash; // beside the pointer, so that a table look-up does not miss the cache twice
    Entry const* mEntry;
};

inline Order compare(ValuePath const& a, ValuePath const& b)
{
    return to_order(a <=> b);
}

/// The text that transforms build on: "container.{2}name". The name comes last, so that a suffix
/// of the name is a suffix of the text.
std::string to_string(ValueTail const& tail);
std::string to_string(ValuePath const& path);

/// The text that the modeller knows: "container.name{2}".
qvf::ustring to_user_string(ValueTail const& tail);
qvf::ustring to_user_string(ValuePath const& path);

/// Prints the modeller's text.
std::ostream& operator<<(std::ostream& out, ValueTail const& tail);
std::ostream& operator<<(std::ostream& out, ValuePath const& path);

} // namespace lang::core
