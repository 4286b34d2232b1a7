#pragma once

#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Checks that a model has as many scalar equations as scalar continuous variables, over all its
/// instances. Constraint and initial equations do not count.
///
/// Throws "VariablesExceedEquations" or "EquationsExceedVariables". Each cause, if there are any, is an
/// "UnsquareBlockDiagnostic" that names a block whose own count is off. Leaves no record in the context.
class UnsquareBlocks {
public:
    explicit UnsquareBlocks(Provider provider) : mProvider(std::move(provider)) {}

    void operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    void operator()(System const& system) const;

private:
    Provider mProvider;
};

} // namespace mf::core
