/*
 * Runs the RF steps on one system, each reading the result of the one before, with no shared
 * context. CheckRF comes first and its result is not used, so it can stop the run only by
 * throwing.
 */
#include "mfxform/drivers/KorvoXform.hpp"

#include "mfxform/checks/CheckRF.hpp"
#include "mfxform/elimination/EliminateLinearEquations.hpp"
#include "mfxform/phasor/RFTransform.hpp"
#include "mfxform/scaling/ApplyJacobianScaling.hpp"
#include "mfxform/scaling/Irhc.hpp"
#include "mfxform/zero_crossings/Regularization.hpp"

namespace mf::core {

System KorvoXform::operator()(System system) const
{
    CheckRF{}(system);
    system = RFTransform{mProvider}(system);
    system = ApplyJacobianScaling{mProvider}(system);
    system = EliminateLinearEquations{mProvider}(system);
    system = Regularization{mProvider, *mUnitContext}(system);

    bool changed = false;
    system = Irhc{mProvider}(system, changed);
    // A second elimination runs only if Irhc has changed the system.
    return changed ? EliminateLinearEquations{mProvider}(system) : system;
}

} // namespace mf::core
