/*
 * Writes place, function and message to standard error, then aborts, so no destructors or exit
 * handlers run.
 */
#include "mfxform/platform/foundation/Terminate.hpp"

#include <cstdlib>
#include <iostream>

namespace foundation::core::diag {

void terminate(std::string_view message, std::string_view file, unsigned line, std::string_view function)
{
    std::cerr << file << ':' << line << ": " << function << ": " << message << std::endl;
    std::abort();
}

} // namespace foundation::core::diag
