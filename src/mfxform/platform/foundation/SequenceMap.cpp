/*
 * Raises the error with which `SequenceMap::at` answers a missing key.
 */
#include "mfxform/platform/foundation/SequenceMap.hpp"

#include <stdexcept>

namespace qvf {

void throw_missing_key()
{
    throw std::out_of_range("Unable to find key in unordered_map.");
}

} // namespace qvf
