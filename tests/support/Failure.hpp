#pragma once

#include "mfxform/platform/system/Diagnostics.hpp"
#include "support/Text.hpp"

namespace support {

/// What a host can read from an exception.
struct Failure {
    /// The message ID without its catalogue, or the identifier of an internal exception; empty if
    /// nothing was thrown.
    std::string id;
    Strings arguments;
    /// For each cause: "ID(argument, ...) at note", "ID()", "at note", or "" for an empty one.
    Strings causes;
    std::string what;
};

/// Runs the action and reports the qvf::Exception that it throws.
Failure failure_of(FunctionRef<void()> action);

} // namespace support
