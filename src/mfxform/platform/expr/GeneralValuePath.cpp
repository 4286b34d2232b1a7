/*
 * Gives checked access to the two kinds of path, throwing where the pointer getters would return
 * null, and prints either kind as text.
 */
#include "mfxform/platform/expr/GeneralValuePath.hpp"

#include <ostream>

namespace mf::core {

ValuePath const& GeneralValuePath::local() const
{
    // Tested first, because asLocal() is null for a subsystem path and must not be dereferenced.
    if (!isLocal())
        throw qvf::BadGet("lang::core::ValuePath");
    return *asLocal();
}

SubsystemValuePath const& GeneralValuePath::subsystem() const
{
    if (isLocal())
        throw qvf::BadGet("mf::core::SubsystemValuePath");
    return *asSubsystem();
}

std::ostream& operator<<(std::ostream& out, SubsystemValuePath const& path)
{
    return out << path.subsystemId() << '.' << path.valuePath();
}

std::ostream& operator<<(std::ostream& out, GeneralValuePath const& path)
{
    return path.isLocal() ? out << path.local() : out << path.subsystem();
}

} // namespace mf::core
