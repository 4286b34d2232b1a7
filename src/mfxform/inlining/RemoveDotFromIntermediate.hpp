#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core {

/// Moves the terms that are affine in Dot nodes out of each intermediate and to all its readers: with
/// y = a*dot(x) + b, y becomes b and every reference to it y + a*dot(x).
///
/// What is not affine in the derivatives stays in the definition. Intermediates lose their origins.
class RemoveDotFromIntermediate {
public:
    /// The types of the system that is to be rewritten.
    void expressionType(ExpressionType types) { mTypes = std::move(types); }

    System operator()(System const& system) const;

private:
    ExpressionType mTypes;
};

} // namespace mf::core
