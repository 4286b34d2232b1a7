#pragma once

// A system seen as a matrix: a column for each element of each continuous variable, and a row for each
// element of each equation that takes part. Variables and equations are known by their numbers.

#include "mfxform/frame/VariableNumbering.hpp"
#include "mfxform/platform/foundation/FunctionRef.hpp"
#include "mfxform/platform/math/SparseMatrix.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/System.hpp"

namespace mf::core::dm_common {

using Indices = std::vector<std::size_t>;

struct EquationData {
    /// Its first row and the number of its rows.
    std::size_t offset;
    std::size_t size;
    /// The variables whose Dot it holds, directly or through intermediates.
    Indices derivatives;

    bool isAlgebraic() const { return derivatives.empty(); }
};

struct MatrixLayout {
    VariableNumbering variables;
    std::vector<EquationData> equations;
    Indices rowEquation;
    /// For each variable, whether an equation holds its Dot.
    std::vector<bool> isDifferential;

    /// Throws std::out_of_range for a value that is no continuous variable, and qvf::BadGet for one of a
    /// subsystem.
    std::size_t variableOf(GeneralValuePath const& path) const;
    VariableBlock const& variable(std::size_t number) const { return variables.blocks()[number]; }
    std::size_t variableCount() const { return variables.blocks().size(); }
};

/// Finds the continuous variables, and the values of subsystems, behind one expression after another.
UsedValues variable_search(UsedValues::Propagator propagator, ValueLookup values);

/// With `algebraicOnly`, a differential equation has no rows.
MatrixLayout makeEquationData(System const& system, ExpressionType const& types, bool algebraicOnly);

/// As above, and calls `visit` with each equation's number as soon as its entry is made, while its nodes
/// are still in cache. The layout it is given has all its variables, and the equations up to that one.
MatrixLayout makeEquationData(System const& system, ExpressionType const& types, bool algebraicOnly,
                              FunctionRef<void(MatrixLayout const&, std::size_t)> visit);

/// The Dulmage-Mendelsohn blocks of the chosen equations and variables, in the layout's rows and columns.
class BlockOrder {
public:
    BlockOrder(math::core::SparseMatrix const& pattern, MatrixLayout const& layout,
               std::vector<bool> const& equations, std::vector<bool> const& variables);

    bool isSquare() const { return mOrder.p.size() == mOrder.q.size(); }
    std::size_t size() const { return mOrder.blockCount(); }

    /// Block 0 is the lower right one, which depends on no other.
    std::span<std::size_t const> rows(std::size_t block) const { return part(mOrder.p, mOrder.r, block); }
    std::span<std::size_t const> columns(std::size_t block) const { return part(mOrder.q, mOrder.s, block); }

private:
    std::span<std::size_t const> part(Indices const& order, Indices const& bounds, std::size_t block) const
    {
        std::size_t const k = size() - 1 - block;
        return std::span(order).subspan(bounds[k], bounds[k + 1] - bounds[k]);
    }

    math::core::SparseMatrix::DmPermVectorsTag mOrder;
};

} // namespace mf::core::dm_common
