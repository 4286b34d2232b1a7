#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Checks that a system can enter the RF pipeline: its transfer functions read continuous variables, its
/// delay times are at most parametric (or it throws "KorvoNonConstDelay"), and it has no events. What
/// stands inside a delay or a transfer function is not examined.
class CheckRF {
public:
    struct NoEventsAllowed : qvf::Cloneable<NoEventsAllowed, qvf::InternalException> {
        NoEventsAllowed() : Cloneable("NoEventsAllowed", "the RF pipeline takes no events") {}
    };

    struct TransferFunctionIDNotContinuous
        : qvf::Cloneable<TransferFunctionIDNotContinuous, qvf::InternalException> {
        TransferFunctionIDNotContinuous()
            : Cloneable("TransferFunctionIDNotContinuous",
                        "the input of a transfer function is no continuous variable")
        {
        }
    };

    void operator()(System const& system) const;
};

} // namespace mf::core
