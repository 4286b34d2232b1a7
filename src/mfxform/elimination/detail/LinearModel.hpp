#pragma once

#include "mfxform/elimination/detail/LinearPivoting.hpp"
#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/frame/VariableNumbering.hpp"

#include <variant>

namespace mf::core::elimination {

/// The rows that the elements of one equation take.
struct EquationBlock {
    std::size_t equation; ///< its position in the system
    std::size_t count;
    std::size_t first;
};

/// A system's equations as rows of numbers, and what the rows and columns stand for.
struct LinearModel {
    /// The system's values, and the pieces of intermediates that the remainders refer to.
    ValueMap values;
    /// The differential equations first; each group in the system's order.
    std::vector<EquationBlock> equations;
    /// The states first; each group in the system's order. Each value comes once and nothing looks a path up.
    VariableNumbering continuous{VariableNumbering::PathIndex::Omitted};
    /// The position among the values of each block of `continuous`.
    std::vector<std::size_t> continuousPositions;
    VariableNumbering inputs;
    /// Those that the equations use, in the order of their first use.
    VariableNumbering subsystemValues;
    /// The constant part of each equation, in the system's order. That of a plain sum is a number, which
    /// needs neither a node nor an evaluation.
    std::vector<std::variant<double, Expression>> remainders;
    bool isLinear = true;
    LinearBlock block;
};

/// Nothing if the states and the differential equations differ in their numbers of elements.
std::optional<LinearModel> buildLinearModel(System const& system, ExpressionType const& types,
                                            Provider const& provider);

} // namespace mf::core::elimination
