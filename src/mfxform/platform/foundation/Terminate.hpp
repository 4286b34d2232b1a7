#pragma once

#include <string_view>

namespace foundation::core::diag {

/// The end of a broken contract: prints its arguments to standard error and aborts. The place
/// defaults to the caller's own.
[[noreturn]] void terminate(std::string_view message, std::string_view file = __builtin_FILE(),
                            unsigned line = __builtin_LINE(),
                            std::string_view function = __builtin_FUNCTION());

} // namespace foundation::core::diag
