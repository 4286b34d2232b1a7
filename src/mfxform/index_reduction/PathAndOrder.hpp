#pragma once

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

/// A variable as index reduction counts them: a value (order 0), or one of its time derivatives.
struct PathAndOrder {
    ValuePath path;
    std::size_t order = 0;

    /// Of a reference or a Dot; throws qvf::BadGet for the Dot of a subsystem's value.
    static PathAndOrder of(Expression const& use)
    {
        if (ValuePath const* path = use.asPath())
            return {*path, 0};
        Dot const dot = use.get<Dot>();
        return {dot.id().local(), dot.level()};
    }

    friend bool operator==(PathAndOrder const&, PathAndOrder const&) = default;
    friend std::size_t hash_value(PathAndOrder const& v)
    {
        return qvf::hash_combine(v.order, hash_value(v.path));
    }
};

} // namespace mf::core
