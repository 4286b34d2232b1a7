#pragma once

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

/// Gives the body of an inline call with the arguments in place of the function's ids.
///
/// All ids are bound at once, so an argument that holds the name of an id is not captured. Calls
/// within the body stay calls. The Dot of an id becomes the Der of an argument that is no reference.
class FunctionExpansion {
public:
    Expression operator()(FunctionCall const& call) const;

    /// Binds the ids in any expression over them, such as one of the function's partial derivatives.
    Expression operator()(FunctionCall const& call, Expression const& overIds) const;
};

} // namespace mf::core
