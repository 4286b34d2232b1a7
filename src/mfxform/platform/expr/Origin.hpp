#pragma once

#include "mfxform/platform/foundation/Hash.hpp"

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

namespace qvf {

/// Lines and columns count from 1; all zero stands for an unknown place.
struct LineColumnRange {
    std::uint32_t firstLine = 0;
    std::uint32_t firstColumn = 0;
    std::uint32_t lastLine = 0;
    std::uint32_t lastColumn = 0;

    friend std::strong_ordering operator<=>(LineColumnRange const&, LineColumnRange const&) = default;
};

} // namespace qvf

namespace mf::core {

/// The number of a text in a system's Notes.
using NoteNumber = std::uint32_t;

/// A place in the modeller's source.
class Origin {
public:
    Origin(NoteNumber object, NoteNumber path, qvf::LineColumnRange range = {})
        : mObject(object), mPath(path), mRange(range)
    {
    }

    /// The number that stands for no note.
    static constexpr NoteNumber MAX_NOTE() { return std::numeric_limits<NoteNumber>::max(); }

    /// The note that names the block of the model, such as "Circuit/R1".
    NoteNumber object() const { return mObject; }

    /// The note that holds the container path of that block's values.
    NoteNumber path() const { return mPath; }

    qvf::LineColumnRange const& range() const { return mRange; }

    friend std::strong_ordering operator<=>(Origin const&, Origin const&) = default;

    friend std::size_t hash_value(Origin const& origin)
    {
        return qvf::hash_of(origin.mObject, origin.mPath, origin.mRange.firstLine, origin.mRange.firstColumn);
    }

private:
    NoteNumber mObject;
    NoteNumber mPath;
    qvf::LineColumnRange mRange;
};

using OptionalOrigin = std::optional<Origin>;
using OriginSet = std::set<Origin>;

/// The set of this one origin, or the empty set.
inline OriginSet origin_set(OptionalOrigin const& origin)
{
    return origin ? OriginSet{*origin} : OriginSet{};
}

} // namespace mf::core
