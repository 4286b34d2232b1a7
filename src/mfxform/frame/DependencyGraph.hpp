#pragma once

#include "mfxform/frame/StrongComponents.hpp"
#include "mfxform/platform/system/Value.hpp"

namespace mf::core {

/// A vertex for each position of the map, with edges to the values that its definition names: the
/// expression of a defined value, the initial value of a variable, the history of a Delayed. The Dot of a
/// subsystem's value throws qvf::BadGet.
Digraph dependency_graph(ValueMap const& values);

} // namespace mf::core
