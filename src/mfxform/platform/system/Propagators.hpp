#pragma once

// How UsedValues goes on through the values of a system, and which of them it reports. No propagator
// enters a subsystem or minds an unknown path.

#include "mfxform/platform/expr/FindExpressions.hpp"
#include "mfxform/platform/expr/UsedValues.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core {

/// Follows every expression field of every kind: ranges, updates, all four of a Delayed.
UsedValues::Propagator all_propagator(ValueLookup values);

/// Follows intermediates.
UsedValues::Propagator intermediate_propagator(ValueLookup values);

/// Follows intermediates, modes, caches and the expression of a Delayed.
UsedValues::Propagator transient_propagator(ValueLookup values);

/// Selects the local values of these kinds, and every value of a subsystem if `SubsystemValues` is set.
template <bool SubsystemValues, class... Contents>
UsedValues::Selector system_selector(ValueLookup values)
{
    return [values = std::move(values)](GeneralValuePath const& path) {
        if (!path.isLocal())
            return SubsystemValues;
        Value const* value = values.find(path.local());
        return value && value->is<Contents...>();
    };
}

namespace find_expressions {

/// Lets FindExpressions search an intermediate through its definition.
FindExpressions::Propagator intermediate_propagator(ValueLookup values);

} // namespace find_expressions

} // namespace mf::core
