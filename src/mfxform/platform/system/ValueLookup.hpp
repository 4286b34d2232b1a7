#pragma once

#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

#include <algorithm>
#include <span>

namespace mf::core {

/// Where a service finds the values that references name. Every service takes one, so a caller
/// passes a System or a value map. No service needs the values in dependency order.
class ValueLookup {
public:
    /// Keeps a copy of the system's values.
    ValueLookup(System const& system) : ValueLookup(ValueMap(system.values())) {}
    ValueLookup(ValueMap&& values) : mMaps{std::make_shared<ValueMap>(std::move(values))} {}

    /// Reads the caller's map live, and sees what is appended later. The map must outlive the service.
    ValueLookup(ValueMap const& values) : mMaps{borrowed(values)} {}

    /// Reads the caller's map live, but only its first `visible` entries, counted at each look-up. A
    /// pass that rewrites a map in place, entry by entry, so shows its services what they would see of
    /// a map built anew, without building one. The map and the count must outlive the service.
    ValueLookup(ValueMap const& values, std::size_t const& visible)
        : mMaps{borrowed(values)}, mVisible(&visible)
    {
    }

    /// A lookup that also sees what the factory has made and will make.
    ValueLookup with(SecondaryVariableFactory const& factory) const
    {
        ValueLookup extended = *this;
        extended.mMaps.push_back(borrowed(factory.values()));
        return extended;
    }

    /// Null for an unknown path. The pointer is good until the map grows; what `Value::get` returns
    /// outlasts that.
    Value const* find(ValuePath const& path) const
    {
        auto maps = std::span(mMaps);
        if (mVisible) {
            if (auto const position = maps.front()->position(path); position && *position < *mVisible)
                return &maps.front()->nth(*position).second;
            maps = maps.subspan(1);
        }
        for (auto const& map : maps)
            if (Value const* value = map->find(path))
                return value;
        return nullptr;
    }

    /// Null for an unknown path or a value of another kind.
    template <class Content>
    Content const* findAs(ValuePath const& path) const
    {
        Value const* value = find(path);
        return value ? value->getIf<Content>() : nullptr;
    }

private:
    using MapPointer = std::shared_ptr<ValueMap const>;

    static MapPointer borrowed(ValueMap const& map) { return {MapPointer(), &map}; }

    std::vector<MapPointer> mMaps;
    /// If set, how much of the first map is seen.
    std::size_t const* mVisible = nullptr;
};

/// The definition of the intermediate at `path`; null if that is no intermediate.
inline Expression const* intermediate_definition(ValueMap const& values, ValuePath const& path)
{
    Value const* value = values.find(path);
    return value && value->is<Intermediate>() ? &value->get<Intermediate>().expression() : nullptr;
}

/// Whether any value is an Intermediate. Without one, a pass that follows references only into
/// intermediates can leave references alone, and look none of them up.
inline bool holds_intermediates(ValueMap const& values)
{
    return may_hold<Intermediate>(values) &&
           std::ranges::any_of(values, &Value::is<Intermediate>, &ValueMap::value_type::second);
}

/// Whether the definition of any intermediate holds a node of these kinds: without one, a pass that
/// looks for such nodes need not follow references at all. Reads no node.
inline bool intermediates_hold(ValueMap const& values, KindSet kinds)
{
    return may_hold<Intermediate>(values) && may_hold(values, kinds) &&
           std::ranges::any_of(values, [&](auto const& entry) {
               return entry.second.template is<Intermediate>() && entry.second.contains(kinds);
           });
}

} // namespace mf::core
