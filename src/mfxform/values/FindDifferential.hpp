#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

struct DifferentialInfo {
    /// The values whose Dot occurs anywhere outside integrals, delays and transfer functions, and
    /// the inputs of transfer functions.
    HashSet<ValuePath> differentialVariables;

    /// For each equation, whether it holds a Dot, an integral, a delay or a transfer function, directly
    /// or through intermediates. Among themselves, intermediates see only those that stand before them.
    std::vector<bool> dynamicEquations;
};

/// Needs a system whose Der nodes have been lowered, and aborts if it meets one. The Dot of a
/// subsystem's value throws qvf::BadGet.
DifferentialInfo findDifferential(System const& system);

/// The `differentialVariables` of findDifferential alone, for a caller that needs no flags of equations.
HashSet<ValuePath> findDifferentialVariables(System const& system);

/// Calls `found` with each path of `differentialVariables`, once for each use that puts it there, for a
/// caller that looks them up in a table of its own.
void forEachDifferentialVariable(System const& system, FunctionRef<void(ValuePath const&)> found);

/// The `dynamicEquations` of findDifferential alone.
std::vector<bool> findDynamicEquations(System const& system);

/// Adds the continuous variables that carry `integFlag`.
void findIntegFlagged(HashSet<ValuePath>& paths, System const& system);

} // namespace mf::core
