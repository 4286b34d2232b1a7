#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core {

/// Writes each Der in the values and the three kinds of equation as Dots, through the definitions of
/// intermediates.
///
/// The solver can differentiate only its own unknowns. So an input u whose Dot occurs in any part gets
/// a variable d, "input_derivative0" and so on, that takes its place under every Dot. These variables
/// stand before the other values, and their equations d - u after the others.
///
/// Needs a bundle that has passed CheckBasic. Throws LowerTimeDerivative::InvalidOperand for what cannot
/// be differentiated, and "UnsupportedMassMatrix" if the result is not affine in its Dots.
class LowerDers {
public:
    explicit LowerDers(Provider provider) : mProvider(std::move(provider)) {}

    SystemBundle operator()(SystemBundle bundle, SystemBundleTransformContext& context) const;
    System operator()(System const& system) const;

private:
    System transformSystem(System const& system, ExpressionType const& types) const;

    Provider mProvider;
};

} // namespace mf::core
