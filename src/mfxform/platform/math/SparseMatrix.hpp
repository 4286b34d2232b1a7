#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace math::core {

/// One byte per row or column; a byte that is not zero is set.
using Flags = std::vector<unsigned char>;

/// A real matrix in compressed columns, with value semantics.
///
/// Rows ascend within a column, and no position is stored twice. A stored entry may be zero: it belongs to
/// the pattern until `squeeze()`. Every operation accepts zero rows or columns and is deterministic.
/// Sizes that do not fit together throw `std::invalid_argument`, indices outside the matrix
/// `std::out_of_range`, and more than 2^31 - 1 rows, columns or entries `std::length_error`.
class SparseMatrix {
public:
    struct Element {
        std::size_t row;
        std::size_t column;
        double value;

        bool operator==(Element const&) const = default;
    };
    class Column;
    struct DmPermVectorsTag;
    struct LUMatrices;

    /// 0 x 0.
    SparseMatrix() = default;
    /// All zero, with room for `capacity` entries to come by `appendColumn`.
    SparseMatrix(std::size_t rows, std::size_t columns, std::size_t capacity = 0);
    /// From elements in any order. Those at one position are added up; zeros are stored.
    SparseMatrix(std::size_t rows, std::size_t columns, std::vector<Element> const& elements);

    static SparseMatrix identity(std::size_t size);
    /// The entries that are not zero of a column-major array.
    static SparseMatrix fromDense(std::size_t rows, std::size_t columns, std::span<double const> values);

    /// Adds a column on the right. Its rows may come in any order; values in one row are added up.
    void appendColumn(std::span<int const> rows, std::span<double const> values);

    // Reading

    std::size_t m() const { return mRowCount; }
    std::size_t n() const { return mStarts.empty() ? 0 : mStarts.size() - 1; }
    /// The number of stored entries.
    std::size_t nnz() const { return mRows.size(); }

    /// The stored entries of a column: `for (auto [row, value] : a.column(j))`.
    Column column(std::size_t j) const;
    /// The value at a position, 0.0 where nothing is stored.
    double operator()(std::size_t row, std::size_t column) const;
    /// All stored entries, column by column.
    std::vector<Element> elements() const;
    /// All m * n values, column-major.
    std::vector<double> dense() const;

    /// The compressed storage: n + 1 offsets into the rows and the values.
    std::span<int const> columnStarts() const;
    std::span<int const> rowIndices() const { return mRows; }
    std::span<double const> values() const { return mValues; }
    std::span<double> values() { return mValues; }

    /// Whether every stored value is 0.0; NaN is not.
    bool isZero() const;
    /// Flags the columns that hold a value other than 0.0.
    Flags nonzeroCols() const;
    /// Flags the rows that hold a value other than 0.0.
    Flags nonzeroRows() const;

    /// Equal sizes, patterns and values.
    bool operator==(SparseMatrix const& other) const;

    // Rearranging: stored zeros stay, except in `squeeze`

    SparseMatrix transpose() const;
    /// The flagged rows and columns, in their order; an absent list keeps all.
    SparseMatrix submatrix(std::optional<Flags> const& rows, std::optional<Flags> const& columns) const;
    /// Rows [rowBegin, rowEnd) of columns [colBegin, colEnd), in time independent of the rest.
    SparseMatrix section(std::size_t rowBegin, std::size_t rowEnd, std::size_t colBegin,
                         std::size_t colEnd) const;
    /// The matrix whose entry (i, j) is this one's (rows[i], columns[j]). Indices may repeat.
    SparseMatrix subsref(std::span<std::size_t const> rows, std::span<std::size_t const> columns) const;
    /// Drops the stored zeros, in place.
    void squeeze();

    // Arithmetic

    SparseMatrix abs() const;
    SparseMatrix operator-() const;
    /// The sum has the union of both patterns and drops nothing, so that it can join patterns.
    SparseMatrix operator+(SparseMatrix const& other) const;
    /// Differences and products drop what cancels: to zero, or to rounding level relative to the summed
    /// magnitudes of its terms. A value that is merely small stays.
    SparseMatrix operator-(SparseMatrix const& other) const;
    SparseMatrix operator*(SparseMatrix const& other) const;
    /// The product with an entry wherever two stored entries meet, whatever its value.
    SparseMatrix structuralProduct(SparseMatrix const& other) const;

    // Decompositions

    /// The Dulmage-Mendelsohn decomposition of the stored pattern.
    DmPermVectorsTag dmperm() const;

    /// The dependencies among the columns of this matrix X: an n x n matrix N with X * N = 0.
    ///
    /// Column j of N is empty if column j of X is independent of those to its left. Otherwise it holds 1 in
    /// row j and weights on independent columns to the left; an all-zero column gives just the 1. Values
    /// decide, not the stored pattern, and they do so relative to scale: only what cancels to rounding level
    /// is zero, and no weight of that level is stored. A NaN counts as not zero.
    ///
    /// With a tolerance, a column is also dependent when elimination leaves nothing in it above
    /// tolerance * max(1, largest magnitude in X).
    SparseMatrix depcols(double tolerance = 0.0) const;
    /// Flags the columns that `depcols` finds dependent, mostly without computing their weights, which
    /// can be many more than the entries of X. The number of clear flags is the rank.
    Flags depcolFlags(double tolerance = 0.0) const;

    // These four give nothing unless the matrix is square, finite and without dependent columns.
    // Singularity is thus relative to scale: diag(1e-12, 1) is regular.

    /// Factors with partial pivoting. Columns keep their order, so the factors may fill in.
    std::optional<LUMatrices> lu() const;
    /// The X with this * X = `rightHandSides`, at a cost that follows the entries of X.
    std::optional<SparseMatrix> solve(SparseMatrix const& rightHandSides) const;
    std::optional<SparseMatrix> inverse() const;
    /// The flagged rows of the inverse, without computing the others.
    std::optional<SparseMatrix> inverseRows(Flags const& rows) const;

private:
    void push(std::size_t row, double value);
    void endColumn();

    std::size_t mRowCount = 0;
    std::vector<int> mStarts; // may be empty when there is no column, as after a move
    std::vector<int> mRows;
    std::vector<double> mValues;
};

/// A view of one column's stored entries, valid until the matrix changes.
class SparseMatrix::Column {
public:
    struct Entry {
        std::size_t row;
        double value;
    };
    struct Iterator {
        int const* row;
        double const* value;

        Entry operator*() const { return {static_cast<std::size_t>(*row), *value}; }
        Iterator& operator++() { return *this = {row + 1, value + 1}; }
        bool operator==(Iterator const& other) const { return row == other.row; }
    };

    std::span<int const> rows;
    std::span<double const> values;

    std::size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    Iterator begin() const { return {rows.data(), values.data()}; }
    Iterator end() const { return {rows.data() + size(), values.data() + size()}; }
};

/// Block b has the rows p[r[b]] .. p[r[b + 1] - 1] and the columns q[s[b]] .. q[s[b + 1] - 1], and
/// `subsref(p, q)` is block upper triangular.
///
/// An underdetermined part is the first block, with the unmatched columns first; an overdetermined part is
/// the last, with the unmatched rows last. The blocks between are square and irreducible. For 0 x 0, r = s =
/// [0].
struct SparseMatrix::DmPermVectorsTag {
    std::vector<std::size_t> p, q, r, s;
    /// Five boundaries in q: unmatched, underdetermined, square and overdetermined columns.
    std::vector<std::size_t> cc;
    /// Five boundaries in p: underdetermined, square, overdetermined and unmatched rows.
    std::vector<std::size_t> rr;

    std::size_t blockCount() const { return r.size() - 1; }
    std::size_t structuralRank() const { return rr[3]; }
};

/// Row i of the factored matrix is row perm[i] of L * U. L stores its unit diagonal; neither stores a zero.
struct SparseMatrix::LUMatrices {
    SparseMatrix L;
    SparseMatrix U;
    std::vector<int> perm;
};

/// Two matrices with equally many rows, side by side.
SparseMatrix horzcat(SparseMatrix left, SparseMatrix const& right);

} // namespace math::core
