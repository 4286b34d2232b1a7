#pragma once

#include "mfxform/platform/system/System.hpp"
#include "support/Simulation.hpp"

namespace support {

/// A valid, square model, as a front end would deliver it.
struct PhysicalModel {
    SystemBundle bundle;
    Scenario scenario;
    /// Flat, and without switches, events, delays or windowed integrals.
    bool isSmooth;
    /// Of index 2 or 3; otherwise of index 1.
    bool raisesIndex;
};

/// Composes an electrical, a mechanical and a thermal network from components, couples them, and adds
/// signal blocks: vectors, parameters, intermediates, integrals and asserts and, unless the model is
/// smooth, switches, events, delays and subsystem classes. If it may, it adds last, from a random stream of
/// its own, elements that raise the index: a capacitor across a source of potential, two capacitors in a
/// loop with one, a coil in series with a source of current, or a mass on a guide.
PhysicalModel random_physical_model(std::uint64_t seed, bool mayRaiseIndex);

/// Does one kind of harm to a model, and says which.
std::string damage(SystemBundle& bundle, std::uint64_t seed);

} // namespace support
