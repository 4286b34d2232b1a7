#pragma once

#include "mfxform/platform/foundation/Hash.hpp"
#include "mfxform/platform/foundation/SharedVector.hpp"

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qvf {

/// Any text, interned for the life of the process: copies and `==` cost one pointer. Order and hash
/// depend on the text alone. Any thread may make one.
class TableString {
public:
    TableString() = default;
    TableString(std::string_view text);
    TableString(std::string const& text) : TableString(std::string_view(text)) {}
    TableString(char const* text) : TableString(std::string_view(text)) {}

    std::string_view view() const { return mEntry ? std::string_view(mEntry->text) : std::string_view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return mEntry == nullptr; }

    /// Asks the processor for the interned entry, which `view` reads, so that a loop over many texts
    /// can fetch ahead. It changes nothing but speed.
    void prefetch() const { __builtin_prefetch(mEntry); }

    friend bool operator==(TableString, TableString) = default;

    friend std::strong_ordering operator<=>(TableString a, TableString b)
    {
        return a.mEntry == b.mEntry ? std::strong_ordering::equal : a.view() <=> b.view();
    }

    friend std::size_t hash_value(TableString text) { return text.mEntry ? text.mEntry->hash : 0; }

private:
    struct Entry {
        std::string text;
        std::size_t hash;
    };

    Entry const* mEntry = nullptr;
};

std::ostream& operator<<(std::ostream& out, TableString text);

/// An identifier: interned text that is not empty and holds no dot, so that it can stand in a
/// dotted path. Other text throws a MessageException.
class ZtId : public TableString {
public:
    explicit ZtId(std::string_view text);
};

namespace detail {

/// The identifiers of a dotted name; none for the empty text.
SharedVector<ZtId> parse_ids(std::string_view dotted);
std::string join_ids(SharedVector<ZtId> const& ids);
[[noreturn]] void id_path_too_short(std::size_t least, std::size_t count);

} // namespace detail

/// A path of at least `Least` identifiers. Paths order by identifier, a proper prefix first.
template <std::size_t Least>
class BasicZtIdPath {
public:
    BasicZtIdPath() requires(Least == 0) = default;
    BasicZtIdPath(std::string_view dotted) : BasicZtIdPath(detail::parse_ids(dotted)) {}
    BasicZtIdPath(std::string const& dotted) : BasicZtIdPath(std::string_view(dotted)) {}
    BasicZtIdPath(char const* dotted) : BasicZtIdPath(std::string_view(dotted)) {}

    explicit BasicZtIdPath(SharedVector<ZtId> ids) : mIds(std::move(ids))
    {
        if constexpr (Least > 0)
            if (mIds.size() < Least)
                detail::id_path_too_short(Least, mIds.size());
    }

    template <std::size_t Other>
    explicit(Other < Least) BasicZtIdPath(BasicZtIdPath<Other> const& other) : BasicZtIdPath(other.ids())
    {
    }

    SharedVector<ZtId> const& ids() const { return mIds; }
    bool empty() const { return mIds.empty(); }
    std::string str() const { return detail::join_ids(mIds); }

    friend std::weak_ordering operator<=>(BasicZtIdPath const&, BasicZtIdPath const&) = default;
    friend std::size_t hash_value(BasicZtIdPath const& path) { return hash_range(path.mIds); }
    friend std::ostream& operator<<(std::ostream& out, BasicZtIdPath const& path)
    {
        return out << path.str();
    }

private:
    SharedVector<ZtId> mIds;
};

} // namespace qvf
