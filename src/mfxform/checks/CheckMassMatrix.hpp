#pragma once

#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

/// Checks that every equation and initial equation has the form M*dot(x) + f, where neither M nor f
/// holds a derivative. Intermediates are looked through.
///
/// Needs all derivatives to be Dots. Throws "UnsupportedMassMatrix" for the first equation of another
/// form; its cause is the place of the part that is not affine.
class CheckMassMatrix {
public:
    /// Empty `subsystemTypes` take every value of a subsystem for a real scalar.
    CheckMassMatrix(SubsystemTypes subsystemTypes, Provider provider)
        : mSubsystemTypes(std::move(subsystemTypes)), mProvider(std::move(provider))
    {
    }

    void operator()(System const& system) const;

private:
    SubsystemTypes mSubsystemTypes;
    Provider mProvider;
};

} // namespace mf::core
