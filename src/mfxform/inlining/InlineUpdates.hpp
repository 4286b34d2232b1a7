#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Lets a mode that reads an earlier mode read that one's definition instead, so that all modes can be
/// updated at once; then does the same for derived parameters.
///
/// The definitions move into new "mode_update" and "parameter_update" intermediates, and the
/// intermediates on the way are duplicated. Needs the values in dependency order, and keeps it.
class InlineUpdates {
public:
    System operator()(System const& system) const;
};

} // namespace mf::core
