/*
 * Walks the expressions of a system and throws at the first match; the walker's kinds leave
 * TransferFunction as the sole alternative once Integ is ruled out.
 */
#include "mfxform/checks/CheckContinuous.hpp"

#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {

void CheckContinuous::operator()(System const& system) const
{
    Walker refuse(only(Kind::Integ, Kind::TransferFunction), [](Expression const& e, Walker&) {
        if (e.is(Kind::Integ))
            throw NonloweredConstruct();
        throw TransferFunctionNotSupported();
    });
    for_each_expression(system, refuse);
}

} // namespace mf::core
