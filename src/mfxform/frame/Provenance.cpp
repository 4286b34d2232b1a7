/*
 * Makes and updates the records that link a transformed value to its source. A new record takes
 * over the ancestor from the source's record, or starts a chain at the source itself. When values
 * are replaced, an index of the replaced paths lets each continuous value follow its matches in
 * list order without scanning the whole list.
 */
#include "mfxform/frame/Provenance.hpp"

#include "mfxform/frame/SystemMappers.hpp"

#include <algorithm>

namespace mf::core {
namespace {

// A missing origin is stored as MAX_NOTE, since the record holds a plain number.
NoteNumber note_of(OptionalOrigin const& origin)
{
    return origin ? origin->object() : Origin::MAX_NOTE();
}

/// For each replaced path, its positions in the list of replacements, ascending.
class ReplacementIndex {
public:
    explicit ReplacementIndex(std::span<Replacement const> replacements) : mEnd(replacements.size())
    {
        for (std::size_t i = 0; i < replacements.size(); ++i)
            mPositions[{replacements[i].replaced.head(), replacements[i].replaced.tail()}].push_back(i);
    }

    /// The first replacement from `start` on that matches the record, or the length of the list.
    std::size_t firstMatch(TransformInfo const& info, std::size_t start) const
    {
        if (!info.parent())
            return mEnd;
        // A replaced path may be listed with the record's container or without one. The earlier of
        // the two matches wins: positions 4 and 2 give 2.
        return std::min(first({info.containerPath(), *info.parent()}, start),
                        first({ContainerPath(), *info.parent()}, start));
    }

private:
    using Key = std::pair<ContainerPath, ValueTail>;

    std::size_t first(Key const& key, std::size_t start) const
    {
        auto const found = mPositions.find(key);
        if (found == mPositions.end())
            return mEnd;
        // The binary search relies on the ascending positions: with {1, 4}, a start of 2 finds 4,
        // and a start of 5 finds none.
        auto const next = std::ranges::lower_bound(found->second, start);
        return next == found->second.end() ? mEnd : *next;
    }

    HashMap<Key, std::vector<std::size_t>> mPositions;
    std::size_t mEnd;
};

TransformInfo repointed(TransformInfo const& info, NamedValue const& parent)
{
    // Only a continuous replacement passes on its record or its origin.
    return make_transforminfo(info.type(), parent.first,
                              parent.second.is<Continuous>() ? parent.second : Value());
}

} // namespace

OptionalOrigin origin_of_value(Value const& value)
{
    return value.asVariable() || value.is<Input>() ? value.origin() : std::nullopt;
}

TransformInfo make_transforminfo(TransformType::Type type, ValuePath const& path, Value const& source,
                                 bool keepChain)
{
    Variable const* variable = source.asVariable();
    // Without a record the source begins the chain, so its tail serves as both ancestor and
    // parent.
    if (!variable || !variable->info())
        return {type, path.head(), note_of(origin_of_value(source)), path.tail(), path.tail()};

    // Only the parent moves on to `path`; container, note and ancestor are kept. If a was made
    // from x, and b from a, the record of b has parent a and ancestor x.
    TransformInfo const& own = *variable->info();
    return {type,        own.containerPath(), own.note(), own.ancestor(),
            path.tail(), own.subsystemId(),   {},         keepChain ? variable->info() : std::nullopt};
}

TransformInfo make_transforminfo(TransformType::Type type, OptionalOrigin const& origin, Notes const& notes)
{
    // Without an origin, the container is empty and the note is MAX_NOTE.
    std::string const container = origin ? qvf::ustring_to_utf8_string(notes.note(origin->path())) : "";
    return {type, ContainerPath(container), note_of(origin)};
}

ValueMap update_transforminfo(ValueMap const& values, NamedValue const& replaced,
                              NamedValue const& replacement)
{
    Replacement const single[] = {{replaced.first, replacement}};
    return update_transforminfo(values, single);
}

ValueMap update_transforminfo(ValueMap const& values, std::span<Replacement const> replacements)
{
    ReplacementIndex const index(replacements);
    return transformValues(values, [&](ValuePath const&, Value const& value) -> Value {
        auto const* variable = value.getIf<Continuous>();
        if (!variable || !variable->info())
            return value;
        TransformInfo info = *variable->info();
        // Each search uses the record as just re-pointed and starts behind the last match, which
        // keeps list order and ends the loop. For paths without containers, a to b and then b to c
        // takes parent a to c; in the opposite order it stops at b.
        for (std::size_t i = index.firstMatch(info, 0); i < replacements.size();
             i = index.firstMatch(info, i + 1))
            info = repointed(info, replacements[i].by);
        return variable->withInfo(info);
    });
}

} // namespace mf::core
