#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Replaces each array constant of other than one element by a reference to a constant value.
///
/// Equal constants share a value: the last one of the input that holds them, or a new "nonscalar" one.
/// All constant values move to the front. Instance arguments are left as they are.
class ConsolidateConstants {
public:
    System operator()(System const& system) const;
};

} // namespace mf::core
