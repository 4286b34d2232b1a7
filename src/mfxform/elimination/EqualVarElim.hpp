#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Whether `a` comes before `b`.
bool default_equal_var_order(ValuePath const& a, ValuePath const& b);

/// Removes the variables that equations fix to a constant multiple of another variable, of an input, of
/// the time or of one. Each set of such aliases has one survivor, whose multiples replace the others in
/// every expression. The values come back sorted.
///
/// A variable stays, with its equation, if it is differential or has a priority, a range, or the interface
/// or integ flag. So does one that no multiple of the survivor can stand for: because the shapes differ, or
/// because the factor is beyond the range of a double. If an initial value would come to depend on its own
/// variable, all variables that initial values use stay.
///
/// Needs a bundle that has passed CheckBasic, and whose Der nodes have been lowered.
class EqualVarElim {
public:
    using Ordering = std::function<bool(ValuePath const&, ValuePath const&)>;

    explicit EqualVarElim(Provider provider) : mProvider(std::move(provider)) {}

    /// Of two variables that are equally fit to survive, the one that comes first in this ordering does.
    void sortFcn(Ordering ordering) { mOrdering = std::move(ordering); }

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;
    System systemXform(System const& system, ExpressionType const& types) const;

private:
    Ordering mOrdering = default_equal_var_order;
    Provider mProvider;
};

} // namespace mf::core
