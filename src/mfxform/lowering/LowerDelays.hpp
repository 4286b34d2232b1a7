#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Replaces each delay by a Delayed value, "delayed0" and so on, and asserts that its time is in range:
/// "DelayTauLeZero" and, if it has a maximum, "DelayTauGtTaumax". Equal delays are not merged: each
/// occurrence keeps a history of its own.
///
/// While time - tau has not passed the start, the replacement yields the history; with
/// `omitHistoryCondition` it is the bare reference. An expression that holds a delay also gives its own
/// assertions up to the system. What was exempt from domain checks stays so. The values come back sorted.
///
/// Needs a bundle that has passed CheckBasic, and delay times of one element. Delays inside delays,
/// initial equations, events and instance arguments are left as they are.
class LowerDelays {
public:
    explicit LowerDelays(Provider provider, bool omitHistoryCondition = false)
        : mProvider(std::move(provider)), mOmitHistoryCondition(omitHistoryCondition)
    {
    }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Provider mProvider;
    bool mOmitHistoryCondition;
};

} // namespace mf::core
