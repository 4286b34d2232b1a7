#pragma once

#include "mfxform/frame/StrongComponents.hpp"
#include "mfxform/platform/system/Value.hpp"

#include <memory>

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
    std::unique_ptr<detail::NamedPositions> mNamed;
};

} // namespace mf::core
