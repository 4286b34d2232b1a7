#pragma once

#include "mfxform/platform/system/System.hpp"
#include "support/Simulation.hpp"

namespace support {

/// A valid, square model of index 1, as a front end would deliver it.
struct PhysicalModel {
    SystemBundle bundle;
    Scenario scenario;
    /// Flat, and without switches, events, delays or windowed integrals.
    bool isSmooth;
};

/// Composes an electrical, a mechanical and a thermal network from components, couples them, and adds
/// signal blocks: vectors, parameters, intermediates, integrals and asserts and, unless the model is
/// smooth, switches, events, delays and subsystem classes.
PhysicalModel random_physical_model(std::uint64_t seed);

/// Does one kind of harm to a model, and says which.
std::string damage(SystemBundle& bundle, std::uint64_t seed);

} // namespace support
