#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Merges duplicate values into the first of them, and redirects every use.
///
/// Duplicates are constant values with equal constants, and derived parameters, modes or intermediates
/// of one kind whose definitions are equal but for origin tags, or that merely name an earlier one.
/// A definition with an Assertion never merges. There is one pass, so merges cascade only along the
/// order of the values.
class ConsolodateValues {
public:
    System operator()(System const& system) const;
};

} // namespace mf::core
