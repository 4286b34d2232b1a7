#pragma once

#include "mfxform/frame/DomainTags.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Replaces each transfer function and each delay by new variables, "rf_complex_0" and so on, and by
/// equations whose flags tell an RF simulator what they stand for. There, Time is the frequency.
///
/// A transfer function H of x gets xi, yr and yi, and becomes yr. Two equations, tagged as the real and
/// the imaginary part, say yr + j*yi = H * (x + j*xi). A delay of e gets din and dout, and becomes dout,
/// with din - e = 0. The equations tagged as complex and as delay are not to be solved: their coefficients
/// name the roles, in x + 2*xi + 3*yr + 4*yi + tau*Time and dout + 2*din + tau.
///
/// Needs a system that has passed CheckRF. Each occurrence gets variables of its own. Only values,
/// observables, equations, asserts and zero crossings are rewritten, and nothing inside either operator.
class RFTransform : public DomainTags {
public:
    explicit RFTransform(Provider provider) : mProvider(std::move(provider)) {}

    System operator()(System const& system) const;

private:
    Provider mProvider;
};

} // namespace mf::core
