#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Checks that a system holds neither of the two things that the continuous pipeline cannot take:
/// integrals and transfer functions.
class CheckContinuous {
public:
    struct NonloweredConstruct : qvf::Cloneable<NonloweredConstruct, qvf::InternalException> {
        NonloweredConstruct() : Cloneable("NonloweredConstruct", "an Integ has not been lowered") {}
    };

    struct TransferFunctionNotSupported
        : qvf::Cloneable<TransferFunctionNotSupported, qvf::InternalException> {
        TransferFunctionNotSupported()
            : Cloneable("TransferFunctionNotSupported", "the continuous pipeline takes no transfer function")
        {
        }
    };

    void operator()(System const& system) const;
};

} // namespace mf::core
