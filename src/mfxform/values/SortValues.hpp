#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Puts each value after the values that its definition uses: the expression of a defined value, the
/// initial value of a variable, the history of a Delayed.
///
/// The order is the depth-first postorder over paths and dependencies taken in ascending order, so it
/// does not depend on the order of the input. The values of a cycle stay together, in ascending order.
/// A definition that holds the Dot of a subsystem's value throws qvf::BadGet.
class SortValues {
public:
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    ValueMap operator()(ValueMap const& values) const;

    /// The same for values that hold the paths of `before` in its order, where each value's defining
    /// expression names the same values as there. The order depends on nothing else, so they are in order
    /// if `before` is known to be. The caller vouches for that; it is not checked.
    ValueMap operator()(ValueMap const& values, ValueMap const& before) const;

    /// The same for `values` with `more` appended, where no value of `values` names one of `more`; the
    /// caller vouches for that. Where `values` is in order and each path of `more` comes before all of
    /// its paths, as those of new values without a container mostly do, only what `more` leads to is
    /// searched.
    ValueMap appended(ValueMap values, ValueMap const& more) const;
};

} // namespace mf::core
