/*
 * Walks the expressions of a system for delays and transfer functions and throws at the first one
 * that does not fit. Events are looked at last, so a system that fails on both counts reports the
 * expression.
 */
#include "mfxform/checks/CheckRF.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

void CheckRF::operator()(System const& system) const
{
    ValueLookup const values(system);
    ExpressionVariability const variability = system_variabilities(values);
    // The handler never asks its walker to go on, which is why nothing below a found node is
    // visited.
    Walker check(only(Kind::Delay, Kind::TransferFunction), [&](Expression const& e, Walker&) {
        if (e.is(Kind::TransferFunction)) {
            if (!values.findAs<Continuous>(e.get<TransferFunction>().id()))
                throw TransferFunctionIDNotContinuous();
        } else if (Expression const tau = e.get<Delay>().tau(); variability(tau) > Variability::Parametric) {
            throw_message(xform_message("KorvoNonConstDelay"), system.notes(), {top_origin(tau)});
        }
    });
    for_each_expression(system, check);

    if (!system.events().empty())
        throw NoEventsAllowed();
}

} // namespace mf::core
