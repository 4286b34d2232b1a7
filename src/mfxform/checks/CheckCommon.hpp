#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Confirms that lowering has left no Der and no Assertion, and that every Dot is the first derivative
/// of a continuous variable of its own system.
///
/// The Dot of another kind of value throws "InvalidDerExpression", and that of a value in an instance
/// qvf::BadGet.
class CheckCommon {
public:
    struct NonloweredConstruct : qvf::Cloneable<NonloweredConstruct, qvf::InternalException> {
        NonloweredConstruct() : Cloneable("NonloweredConstruct", "a Der or an Assertion has not been lowered")
        {
        }
    };

    struct InvalidDotExpression : qvf::Cloneable<InvalidDotExpression, qvf::InternalException> {
        InvalidDotExpression()
            : Cloneable("InvalidDotExpression", "a Dot is not of first order, or names no value")
        {
        }
    };

    void operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const;
    void operator()(System const& system) const;
};

} // namespace mf::core
