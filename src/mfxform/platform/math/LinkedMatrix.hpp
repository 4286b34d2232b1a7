#pragma once

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace math::core {

/// A sparse matrix for elimination in place: finding, inserting and erasing an entry take constant time,
/// however long its row and its column are.
///
/// Each entry is linked into its row and its column, the newest first. It is known by a number, which stays
/// valid until it is erased; a reference lasts only until the next insertion.
template <class Value>
class LinkedMatrix {
    struct Node;
    struct Links {
        int previous;
        int next;
    };

public:
    static constexpr int none = -1;

    struct Entry {
        int row;
        int column;
        Value value;
    };

    /// The numbers of the entries of a row or column. A loop may erase the entry that it stands on,
    /// and change other lines at will.
    template <Links Node::*links>
    class Line {
    public:
        struct Iterator {
            std::vector<Node> const* nodes;
            int entry;
            int following = entry == none ? none : ((*nodes)[entry].*links).next;

            int operator*() const { return entry; }
            Iterator& operator++() { return *this = {nodes, following}; }
            bool operator==(Iterator const& other) const { return entry == other.entry; }
        };

        Iterator first;

        Iterator begin() const { return first; }
        Iterator end() const { return {first.nodes, none}; }
    };

    LinkedMatrix(std::size_t rows, std::size_t columns, std::size_t capacity)
        : mRows(rows), mColumns(columns), mIsHashed(rows)
    {
        mNodes.reserve(capacity);
    }

    /// The number of entries.
    std::size_t size() const { return mNodes.size() - mVacant.size(); }
    Entry const& operator[](int entry) const { return mNodes[entry].entry; }
    Value& value(int entry) { return mNodes[entry].entry.value; }

    int rowSize(int i) const { return mRows[i].size; }
    int columnSize(int j) const { return mColumns[j].size; }
    auto row(int i) const { return Line<&Node::inRow>{{&mNodes, mRows[i].first}}; }
    auto column(int j) const { return Line<&Node::inColumn>{{&mNodes, mColumns[j].first}}; }

    /// Asks the cache for an entry, ahead of a read. It changes nothing but speed.
    void prefetch(int entry) const { __builtin_prefetch(&mNodes[entry]); }
    /// The same for the heads of the entry's row and column, once the entry itself is at hand.
    void prefetchLines(int entry) const
    {
        __builtin_prefetch(&mRows[(*this)[entry].row]);
        __builtin_prefetch(&mColumns[(*this)[entry].column]);
    }

    /// The entry at a position, or `none`.
    int find(int i, int j)
    {
        if (rowSize(i) <= shortLine && rowSize(i) <= columnSize(j))
            return search(row(i), &Entry::column, j);
        if (columnSize(j) <= shortLine)
            return search(column(j), &Entry::row, i);

        if (!mIsHashed[i]) {
            mIsHashed[i] = true;
            for (int const entry : row(i))
                mHashed.emplace(key(i, (*this)[entry].column), entry);
        }
        auto const found = mHashed.find(key(i, j));
        return found == mHashed.end() ? none : found->second;
    }

    /// The position must be vacant.
    int insert(int i, int j, Value const& value)
    {
        if (mVacant.empty()) {
            mVacant.push_back(static_cast<int>(mNodes.size()));
            mNodes.emplace_back();
        }
        int const entry = mVacant.back();
        mVacant.pop_back();
        mNodes[entry].entry = {i, j, value};
        link(entry, mRows[i], &Node::inRow);
        link(entry, mColumns[j], &Node::inColumn);
        if (mIsHashed[i])
            mHashed.emplace(key(i, j), entry);
        return entry;
    }

    void erase(int entry)
    {
        int const i = (*this)[entry].row;
        int const j = (*this)[entry].column;
        unlink(entry, mRows[i], &Node::inRow);
        unlink(entry, mColumns[j], &Node::inColumn);
        if (mIsHashed[i])
            mHashed.erase(key(i, j));
        mVacant.push_back(entry);
    }

private:
    /// Up to this length, searching a line is faster than hashing.
    static constexpr int shortLine = 12;

    struct Node {
        Entry entry;
        Links inRow;
        Links inColumn;
    };
    struct Head {
        int first = none;
        int size = 0;
    };
    struct Mix {
        std::size_t operator()(std::uint64_t key) const
        {
            key = (key ^ (key >> 29)) * 0x9e3779b97f4a7c15;
            return key ^ (key >> 32);
        }
    };

    static std::uint64_t key(int i, int j) { return std::uint64_t(i) << 32 | std::uint64_t(j); }

    int search(auto const& line, int Entry::*index, int wanted) const
    {
        for (int const entry : line)
            if ((*this)[entry].*index == wanted)
                return entry;
        return none;
    }

    void link(int entry, Head& head, Links Node::*links)
    {
        mNodes[entry].*links = {none, head.first};
        if (head.first != none)
            (mNodes[head.first].*links).previous = entry;
        head = {entry, head.size + 1};
    }

    void unlink(int entry, Head& head, Links Node::*links)
    {
        auto const [previous, next] = mNodes[entry].*links;
        (previous == none ? head.first : (mNodes[previous].*links).next) = next;
        if (next != none)
            (mNodes[next].*links).previous = previous;
        --head.size;
    }

    std::vector<Node> mNodes;
    std::vector<int> mVacant;
    std::vector<Head> mRows;
    std::vector<Head> mColumns;
    /// A long row is hashed from the first time that it is searched for a long column.
    std::vector<unsigned char> mIsHashed;
    tsl::robin_map<std::uint64_t, int, Mix> mHashed;
};

} // namespace math::core
