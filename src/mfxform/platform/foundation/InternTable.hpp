#pragma once

#include <tsl/robin_set.h>

#include <cstddef>
#include <deque>
#include <mutex>

namespace qvf {

/// One immortal `Entry` for each distinct key, for any thread. `Entry` has a member `hash`.
template <class Entry>
class InternTable {
public:
    /// The entry with this hash that `matches` accepts; `make` builds it on first request.
    template <class Matches, class Make>
    static Entry const* intern(std::size_t hash, Matches const& matches, Make const& make)
    {
        // Never destroyed: static objects of the host may hold entries to the very end.
        static InternTable& table = *new InternTable;

        std::lock_guard const lock(table.mMutex);
        if (auto const found = table.mIndex.find(matches, hash); found != table.mIndex.end())
            return *found;
        Entry const* entry = &table.mEntries.emplace_back(make());
        table.mIndex.insert(entry);
        return entry;
    }

private:
    struct StoredHash {
        std::size_t operator()(Entry const* entry) const { return entry->hash; }
    };

    struct Match {
        using is_transparent = void;

        bool operator()(Entry const* a, Entry const* b) const { return a == b; }

        template <class Matches>
        bool operator()(Entry const* entry, Matches const& matches) const
        {
            return matches(*entry);
        }
    };

    static constexpr bool storeHashes = true;

    std::mutex mMutex;
    std::deque<Entry> mEntries;
    tsl::robin_set<Entry const*, StoredHash, Match, std::allocator<Entry const*>, storeHashes> mIndex;
};

} // namespace qvf
