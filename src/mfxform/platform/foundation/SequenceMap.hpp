#pragma once

#include "mfxform/platform/foundation/CopyOnWrite.hpp"
#include "mfxform/platform/foundation/Hash.hpp"

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace qvf {

/// Throws the std::out_of_range of a checked look-up.
[[noreturn]] void throw_missing_key();

/// Specialised for a mapped type of which a SequenceMap keeps a summary: `of(value)` gives a word of bits
/// that are cheap to combine, such as the value's kind.
template <class T>
struct MapSummary {
};

template <class T>
concept Summarized = requires(T const& value)
{
    {
        MapSummary<T>::of(value)
        } -> std::convertible_to<std::uint64_t>;
};

namespace detail {

/// What SequenceMap and SequenceSet have in common.
template <class Table>
class Sequence {
public:
    using key_type = typename Table::key_type;
    using value_type = typename Table::value_type;
    using const_iterator = value_type const*;
    using iterator = const_iterator;

    std::size_t size() const { return table().size(); }
    bool empty() const { return table().empty(); }
    value_type const* begin() const { return table().data(); }
    value_type const* end() const { return begin() + size(); }
    value_type const& nth(std::size_t position) const { return table().values_container()[position]; }
    bool contains(key_type const& key) const { return table().count(key) != 0; }

    std::optional<std::size_t> position(key_type const& key) const
    {
        auto const found = table().find(key);
        if (found == table().end())
            return std::nullopt;
        return static_cast<std::size_t>(found - table().begin());
    }

    void reserve(std::size_t capacity) { writable().reserve(capacity); }
    void clear() { mTable = {}; }

    /// A mark that a user may set on these very contents, once it has found something of them that is
    /// costly to find again. It belongs to the contents: copies share it, and any change clears it.
    bool isMarked() const { return mTable.read().isMarked; }
    void mark() const { mTable.read().isMarked = true; }

    /// Whether the two are copies of one and the same contents, which no change has parted yet.
    bool sharesContentsWith(Sequence const& other) const { return mTable.sharesWith(other.mTable); }

    /// Equal entries in equal order.
    friend bool operator==(Sequence const& a, Sequence const& b)
    {
        return a.mTable.sharesWith(b.mTable) || a.table() == b.table();
    }

protected:
    Table const& table() const { return mTable.read().table; }

    Table& writable()
    {
        Marked& contents = mTable.write();
        // These contents are this map's alone now, so no other thread reads the mark. A relaxed store
        // keeps a loop of insertions free of the barrier that an ordered one would put between them.
        contents.isMarked.store(false, std::memory_order_relaxed);
        return contents.table;
    }

    std::uint64_t summaryWord() const { return mTable.read().summary; }
    /// For contents that a call of `writable` has made this map's own.
    void addToSummary(std::uint64_t bits) { mTable.write().summary |= bits; }

private:
    struct Marked {
        Marked() = default;
        Marked(Marked const& other) : table(other.table), summary(other.summary) {}
        Marked& operator=(Marked const&) = delete;

        Table table;
        std::uint64_t summary = 0;
        // A fact about `table`, which every sharer would find alike: a race sets it to the same value.
        mutable std::atomic<bool> isMarked = false;
    };

    CopyOnWrite<Marked> mTable;
};

template <class Key, class T, class Entry = std::pair<Key, T>>
using OrderedMap =
    tsl::ordered_map<Key, T, Hash, std::equal_to<Key>, std::allocator<Entry>, std::vector<Entry>>;

template <class Key>
using OrderedSet = tsl::ordered_set<Key, Hash, std::equal_to<Key>, std::allocator<Key>, std::vector<Key>>;

} // namespace detail

/// A hash map that keeps its entries in insertion order, with value semantics and O(1) copies.
/// It grows in place while it is not shared; any change invalidates references to entries.
template <class Key, class T>
class SequenceMap : public detail::Sequence<detail::OrderedMap<Key, T>> {
public:
    using mapped_type = T;

    SequenceMap() = default;

    SequenceMap(std::initializer_list<std::pair<Key, T>> entries)
    {
        for (auto const& [key, value] : entries)
            insert(key, value);
    }

    /// Null for a missing key.
    T const* find(Key const& key) const
    {
        auto const found = this->table().find(key);
        return found == this->table().end() ? nullptr : &found->second;
    }

    /// Throws std::out_of_range for a missing key.
    T const& at(Key const& key) const
    {
        if (T const* value = find(key))
            return *value;
        throw_missing_key();
    }

    /// For a Summarized type, the union of the summaries of all values that the map has been given since
    /// it was built or cleared, those replaced since included: a clear bit tells that no value has it. O(1).
    std::uint64_t summary() const requires Summarized<T> { return this->summaryWord(); }

    /// Appends the entry, unless the key is present: the first entry stays. Tells whether it did.
    bool insert(Key key, T value)
    {
        std::uint64_t const bits = summaryOf(value);
        bool const inserted = this->writable().try_emplace(std::move(key), std::move(value)).second;
        if (inserted)
            note(bits);
        return inserted;
    }

    /// Inserts every entry of `more`, in order.
    void append(SequenceMap more)
    {
        if (more.empty())
            return;
        // Only where the map at least doubles: a room of the exact size at each of many small appends
        // would move the whole map each time.
        if (more.size() >= this->size())
            this->reserve(this->size() + more.size());
        for (std::size_t position = 0; position < more.size(); ++position) {
            // A value that is shared keeps its count of owners apart, which a copy writes: the values
            // of a large map are fetched some entries before their turn, so that those misses overlap.
            if constexpr (requires(T const& value) { value.prefetch(); })
                if (position + fetchDistance < more.size())
                    more.nth(position + fetchDistance).second.prefetch();
            auto const& [key, value] = more.nth(position);
            insert(key, value);
        }
    }

    /// Replaces the key's value where it stands, or appends the entry.
    void assign(Key key, T value)
    {
        std::uint64_t const bits = summaryOf(value);
        this->writable().insert_or_assign(std::move(key), std::move(value));
        note(bits);
    }

    void replaceAt(std::size_t position, T value)
    {
        std::uint64_t const bits = summaryOf(value);
        this->writable().nth(position).value() = std::move(value);
        note(bits);
    }

    /// The key's value for writing; a missing key is appended with `T{}`. What the caller writes there is
    /// unknown, so the summary has every bit set.
    T& operator[](Key const& key)
    {
        T& value = this->writable()[key];
        note(~std::uint64_t{0});
        return value;
    }

    /// The entries for which `keep(key, value)` holds, in order.
    template <class Predicate>
    SequenceMap filtered(Predicate keep) const
    {
        SequenceMap kept;
        kept.reserve(this->size());
        for (auto const& [key, value] : *this)
            if (keep(key, value))
                kept.insert(key, value);
        return kept;
    }

private:
    /// How many entries ahead `append` fetches a value.
    static constexpr std::size_t fetchDistance = 16;

    static std::uint64_t summaryOf(T const& value)
    {
        if constexpr (Summarized<T>)
            return MapSummary<T>::of(value);
        else
            return 0;
    }

    void note(std::uint64_t bits)
    {
        if constexpr (Summarized<T>)
            this->addToSummary(bits);
    }
};

/// A hash set that keeps its elements in insertion order, with value semantics and O(1) copies.
template <class Key>
class SequenceSet : public detail::Sequence<detail::OrderedSet<Key>> {
public:
    SequenceSet() = default;

    SequenceSet(std::initializer_list<Key> keys)
    {
        for (Key const& key : keys)
            insert(key);
    }

    /// Appends the key unless it is present, and tells whether it did.
    bool insert(Key key) { return this->writable().insert(std::move(key)).second; }
};

} // namespace qvf
