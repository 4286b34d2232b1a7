#pragma once

#include "mfxform/platform/expr/Differentiate.hpp"

namespace mf::core {

/// Collects the derivatives of a list of expressions, and evaluates them to sparse matrices.
///
/// A matrix has a row for each element of each expression, in the order of the calls of `row`, and a
/// column for each element of each listed variable, in the order of the list, which names none twice.
/// A variable that the differentiator does not select has empty columns. An element-wise term gives a
/// diagonal.
class JacobianBuilder {
public:
    explicit JacobianBuilder(Differentiate differentiate) : mDifferentiate(std::move(differentiate)) {}

    /// Differentiates an expression, and keeps a constant for its rows; one of a single element is
    /// repeated. Returns the number of the first new row.
    std::size_t row(Expression const& e, std::optional<Expression> const& constant = {});

    std::size_t rowCount() const { return mRowCount; }

    /// For each expression and each listed variable in it, `entryFcn` is given the array of the
    /// derivatives that can differ from zero, unless all are literals. What comes out as exactly 0
    /// is not stored; infinities and NaN are. May be called many times.
    math::core::SparseMatrix evaluate(EntryFcn entryFcn, Vars const& variables) const;

    /// The constants of the rows as one column; zero where there is none.
    math::core::SparseMatrix evaluateConstant(EntryFcn entryFcn) const;

private:
    /// An entry of a literal derivative. These are most of a network, so they are kept small.
    struct Number {
        std::uint32_t variable; // its position among the selected ones
        std::uint32_t column;
        std::size_t row;
        double value;
    };

    struct Block {
        std::size_t variable;
        std::size_t firstRow;
        SparseDerivative derivative;
    };

    struct RowConstant {
        std::size_t firstRow;
        std::size_t rows;
        Expression value;
    };

    Differentiate mDifferentiate;
    std::size_t mRowCount = 0;
    std::vector<Number> mNumbers;
    std::vector<Block> mBlocks;
    std::vector<RowConstant> mConstants;
};

} // namespace mf::core
