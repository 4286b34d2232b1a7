#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Orders the values as constants and parameters, differential variables, the rest; and the equations as
/// differential, algebraic. Among the differential ones, those with `timeFlag` come first. Otherwise the
/// order stays.
///
/// A variable is differential if an equation holds its Dot, directly or through intermediates; the
/// condition of a conditional does not count. Throws a MessageException if the branches of a conditional
/// differ in those variables, or if their elements and those of the differential equations do not match
/// in number; and qvf::BadGet for the Dot of anything but a continuous variable of the system itself.
/// A cycle of intermediates throws CyclicDefinition. Needs Der, Integ and TransferFunction to be lowered,
/// and aborts if it meets one.
class ReorderDiffAlg {
public:
    explicit ReorderDiffAlg(Provider provider) : mProvider(std::move(provider)) {}

    /// Only checks each system: the bundle comes back as it is, and the context gets no record.
    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    Provider mProvider;
};

} // namespace mf::core
