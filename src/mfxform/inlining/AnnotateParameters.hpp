#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Gives each parameter that has no note the origin of an expression that reads it: the last derived
/// parameter's definition or continuous variable's initial value that does and has an origin.
class AnnotateParameters {
public:
    System operator()(System const& system) const;
};

} // namespace mf::core
