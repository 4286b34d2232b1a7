#pragma once

#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core::checks {

/// Calls `visitor` for the references to values of instances, anywhere in the system.
inline void for_each_subsystem_reference(System const& system,
                                         FunctionRef<void(SubsystemValuePath const&)> visitor)
{
    Walker references(Kind::SubsystemReference,
                      [&](Expression const& e, Walker&) { visitor(e.subsystemPath()); });
    for_each_expression(system, references);
}

} // namespace mf::core::checks
