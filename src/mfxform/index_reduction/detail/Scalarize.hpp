#pragma once

#include "mfxform/platform/system/System.hpp"

namespace mf::core::index_reduction {

class ScalarView;

struct SplitVector {
    ArraySize size;
    std::vector<ValuePath> scalars;
};

using SplitVectors = HashMap<ValuePath, SplitVector>;

struct Scalarized {
    /// Outside its equations, the Dots of the split vectors still stand.
    System system;
    SplitVectors vectors;
    /// Over the values of `system`, with what scalarising has typed and simplified.
    std::shared_ptr<ScalarView const> view;
};

Scalarized scalarized(System const& system, Provider const& provider);

/// The system without any Dot of a split vector.
System with_split_dots(Scalarized const& scalarized);

} // namespace mf::core::index_reduction
