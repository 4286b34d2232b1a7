#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Cuts a self-contained piece out of a system.
class MiniSystem {
public:
    explicit MiniSystem(System system) : mSystem(std::move(system)) {}

    /// The chosen equations in the order given and, sorted, all values that they and the chosen variables
    /// need. A value of a subsystem among those throws qvf::BadGet.
    std::pair<ValueMap, Vector<Equation>> operator()(qvf::SequenceSet<GeneralValuePath> const& variables,
                                                     std::vector<std::size_t> const& equationIndices) const;

private:
    System mSystem;
};

} // namespace mf::core
