#pragma once

#include "mfxform/lowering/IntegTransform.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// The first pipeline. It takes a model as the front end delivers it, checks it, folds parameters,
/// lowers events, assertions, derivatives and integrals, and eliminates variables.
///
/// Each step goes through the host's instrumentation hook as "BasicXform.<class name>". The first
/// exception ends the run; a fault of the model is a qvf::MessageException in the modeller's names.
/// A step that throws changes nothing, so a hook that catches the exception lets the next step start
/// from the model as it was before.
/// All options are off at first.
class BasicXform {
public:
    explicit BasicXform(Provider provider = {}) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System system) const;

    /// How an integral over a window is lowered.
    IntegTransform::TransformMode integTransformMode() const { return mIntegTransformMode; }
    void integTransformMode(IntegTransform::TransformMode mode) { mIntegTransformMode = mode; }

    /// Eliminates no variable and keeps constant asserts, so that the result stays close to the model.
    bool forDiagnostics() const { return mForDiagnostics; }
    void forDiagnostics(bool on) { mForDiagnostics = on; }

    /// Skips the eliminations that would make an observable a nonlinear expression.
    bool avoidNonlinearObservables() const { return mAvoidNonlinearObservables; }
    void avoidNonlinearObservables(bool on) { mAvoidNonlinearObservables = on; }

    bool disallowTransferFunctions() const { return mDisallowTransferFunctions; }
    void disallowTransferFunctions(bool on) { mDisallowTransferFunctions = on; }

    /// Restates each continuous variable in units of its absolute tolerance.
    bool scaleContinuousValues() const { return mScaleContinuousValues; }
    void scaleContinuousValues(bool on) { mScaleContinuousValues = on; }

    /// Issues no warning for a constant warning assert that is false.
    bool ignoreConstantAsserts() const { return mIgnoreConstantAsserts; }
    void ignoreConstantAsserts(bool on) { mIgnoreConstantAsserts = on; }

private:
    SystemBundle xformImpl(SystemBundle bundle, SystemBundleTransformContext& context) const;

    Provider mProvider;
    IntegTransform::TransformMode mIntegTransformMode{};
    bool mForDiagnostics = false;
    bool mAvoidNonlinearObservables = false;
    bool mDisallowTransferFunctions = false;
    bool mScaleContinuousValues = false;
    bool mIgnoreConstantAsserts = false;
};

} // namespace mf::core
