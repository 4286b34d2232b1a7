#pragma once

#include "mfxform/frame/StrongComponents.hpp"
#include "mfxform/platform/system/Value.hpp"

#include <memory>
#include <optional>

namespace mf::core {

/// A vertex for each position of the map, with edges to the values that its definition names: the
/// expression of a defined value, the initial value of a variable, the history of a Delayed. The Dot of a
/// subsystem's value throws qvf::BadGet.
Digraph dependency_graph(ValueMap const& values);

/// The same edges, but each vertex's in ascending order and without repeats. A subexpression that several
/// definitions share is searched once for all of them, so definitions that hold one another cost no more
/// than their nodes.
Digraph dependency_sets(ValueMap const& values);

namespace detail {
class NamedPositions;
}

/// A value map with more values behind it, read as if they had been appended, which would copy the map.
/// The two share no path, and both must outlive the view.
class AppendedValues {
public:
    AppendedValues(ValueMap const& values, ValueMap const& more) : mValues(values), mMore(more) {}

    std::size_t size() const { return mValues.size() + mMore.size(); }

    ValueMap::value_type const& nth(std::size_t position) const
    {
        return position < mValues.size() ? mValues.nth(position) : mMore.nth(position - mValues.size());
    }

    std::optional<std::size_t> position(ValuePath const& path) const
    {
        if (auto const found = mValues.position(path))
            return found;
        auto const appended = mMore.empty() ? std::nullopt : mMore.position(path);
        return appended ? std::optional(mValues.size() + *appended) : std::nullopt;
    }

private:
    ValueMap const& mValues;
    ValueMap const& mMore;
};

/// The edges of dependency_sets one vertex at a time, for a search that reaches only some of the values.
/// The values of `more`, which must share no path with `values`, count as appended to them, without a
/// copy of the map.
class ValueDependencies {
public:
    explicit ValueDependencies(ValueMap values, ValueMap more = {});
    ValueDependencies(ValueDependencies const&) = delete;
    ValueDependencies& operator=(ValueDependencies const&) = delete;
    ~ValueDependencies();

    std::vector<std::size_t> operator()(std::size_t position);

private:
    ValueMap mValues;
    ValueMap mMore;
    AppendedValues mAll;
    std::unique_ptr<detail::NamedPositions> mNamed;
};

} // namespace mf::core
