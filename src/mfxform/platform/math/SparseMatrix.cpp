// Storage, access and rearrangement of sparse matrices.

#include "mfxform/platform/math/SparseMatrix.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace math::core {
namespace {

int to_index(std::size_t count)
{
    // Row indices and column starts are stored as `int`, which bounds the rows, columns and
    // entries.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Sparse matrix is too large.");
    return static_cast<int>(count);
}

void require_inside(bool inside)
{
    if (!inside)
        throw std::out_of_range("Index is outside the sparse matrix.");
}

} // namespace

// The given columns exist from the start and are empty, as all their starts are 0. Columns added
// later come after them, so code that builds a matrix column by column passes 0 here and only
// reserves the capacity.
SparseMatrix::SparseMatrix(std::size_t rows, std::size_t columns, std::size_t capacity)
    : mRowCount(to_index(rows)), mStarts(to_index(columns) + std::size_t{1})
{
    mRows.reserve(capacity);
    mValues.reserve(capacity);
}

// A counting sort by column. Counting each element one place late makes the running sum turn
// counts into starts: columns 0, 2, 0 of three give 0, 2, 0, 1 and then 0, 2, 2, 3. Elements of
// one column keep their given order, and `appendColumn` then sorts the rows and adds up
// duplicates.
SparseMatrix::SparseMatrix(std::size_t rows, std::size_t columns, std::vector<Element> const& elements)
    : SparseMatrix(rows, 0, elements.size())
{
    std::vector<std::size_t> starts(to_index(columns) + std::size_t{1});
    for (Element const& element : elements) {
        require_inside(element.row < rows && element.column < columns);
        ++starts[element.column + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());

    std::vector<int> groupedRows(elements.size());
    std::vector<double> groupedValues(elements.size());
    // The cursors advance as elements are placed, while `starts` must stay intact to cut out the
    // columns below.
    auto next = starts;
    for (Element const& element : elements) {
        std::size_t const place = next[element.column]++;
        groupedRows[place] = static_cast<int>(element.row);
        groupedValues[place] = element.value;
    }
    for (std::size_t j = 0; j < columns; ++j) {
        std::size_t const size = starts[j + 1] - starts[j];
        appendColumn(std::span{groupedRows}.subspan(starts[j], size),
                     std::span{groupedValues}.subspan(starts[j], size));
    }
}

SparseMatrix SparseMatrix::identity(std::size_t size)
{
    SparseMatrix result(size, 0, size);
    for (std::size_t i = 0; i < size; ++i) {
        result.push(i, 1.0);
        result.endColumn();
    }
    return result;
}

// The values are read column by column. NaN differs from zero, so it is stored.
SparseMatrix SparseMatrix::fromDense(std::size_t rows, std::size_t columns, std::span<double const> values)
{
    if (values.size() != rows * columns)
        throw std::invalid_argument("A dense matrix needs one value per position.");
    SparseMatrix result(rows, 0);
    for (std::size_t j = 0; j < columns; ++j) {
        for (std::size_t i = 0; i < rows; ++i)
            if (double const value = values[i + j * rows]; value != 0.0)
                result.push(i, value);
        result.endColumn();
    }
    return result;
}

// Nothing is checked here: the caller must push rows that are in range and strictly ascending, and
// close the column with `endColumn`, without which the entries belong to no column.
void SparseMatrix::push(std::size_t row, double value)
{
    mRows.push_back(static_cast<int>(row));
    mValues.push_back(value);
}

void SparseMatrix::endColumn()
{
    // With no starts stored, the leading 0 has to come first, or the new end would be taken for
    // the start of the first column.
    if (mStarts.empty())
        mStarts.push_back(0);
    mStarts.push_back(to_index(nnz()));
}

void SparseMatrix::appendColumn(std::span<int const> rows, std::span<double const> values)
{
    if (rows.size() != values.size())
        throw std::invalid_argument("A sparse column needs one value per row index.");
    // The checks come before the first write, so a column rejected here leaves the matrix as it
    // was.
    for (int const row : rows)
        require_inside(row >= 0 && std::cmp_less(row, m()));

    // Strictly ascending rows are copied as they are. Anything else is sorted and merged: rows 3,
    // 1, 3 with values 5, 6, 7 are stored as row 1 with 6 and row 3 with 12.
    if (std::ranges::adjacent_find(rows, std::greater_equal{}) == rows.end()) {
        mRows.insert(mRows.end(), rows.begin(), rows.end());
        mValues.insert(mValues.end(), values.begin(), values.end());
    } else {
        // The position breaks ties, so that values in one row are added in the order given.
        std::vector<std::pair<int, std::size_t>> sorted(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            sorted[k] = {rows[k], k};
        std::ranges::sort(sorted);
        // No checked row is -1, so the first one is pushed and never added to the last value of
        // the column before.
        int previous = -1;
        for (auto const& [row, k] : sorted) {
            if (std::exchange(previous, row) == row)
                mValues.back() += values[k];
            else
                push(row, values[k]);
        }
    }
    endColumn();
}

SparseMatrix::Column SparseMatrix::column(std::size_t j) const
{
    require_inside(j < n());
    std::size_t const size = mStarts[j + 1] - mStarts[j];
    return {rowIndices().subspan(mStarts[j], size), values().subspan(mStarts[j], size)};
}

// The binary search relies on the ascending rows that `appendColumn` ensures. A position without
// an entry reads as zero.
double SparseMatrix::operator()(std::size_t row, std::size_t column) const
{
    require_inside(row < m());
    auto const [rows, values] = this->column(column);
    auto const found = std::ranges::lower_bound(rows, static_cast<int>(row));
    return found != rows.end() && std::cmp_equal(*found, row) ? values[found - rows.begin()] : 0.0;
}

std::vector<SparseMatrix::Element> SparseMatrix::elements() const
{
    std::vector<Element> result;
    result.reserve(nnz());
    for (std::size_t j = 0; j < n(); ++j)
        for (auto const [row, value] : column(j))
            result.push_back({row, j, value});
    return result;
}

std::vector<double> SparseMatrix::dense() const
{
    std::vector<double> result(m() * n());
    for (auto const& [row, column, value] : elements())
        result[row + column * m()] = value;
    return result;
}

// A matrix with no starts stored still shows the single 0 that callers expect, and the static
// array keeps the span valid.
std::span<int const> SparseMatrix::columnStarts() const
{
    static constexpr int noColumns[] = {0};
    return mStarts.empty() ? std::span<int const>{noColumns} : mStarts;
}

bool SparseMatrix::isZero() const
{
    return std::ranges::all_of(mValues, [](double value) { return value == 0.0; });
}

// An entry may be stored with the value zero, so the values are tested and not the mere presence
// of entries.
Flags SparseMatrix::nonzeroCols() const
{
    Flags result(n());
    for (std::size_t j = 0; j < n(); ++j)
        result[j] = std::ranges::any_of(column(j).values, [](double value) { return value != 0.0; });
    return result;
}

Flags SparseMatrix::nonzeroRows() const
{
    Flags result(m());
    for (std::size_t k = 0; k < nnz(); ++k)
        if (mValues[k] != 0.0)
            result[mRows[k]] = true;
    return result;
}

// Compares what is stored: a stored zero makes a matrix unequal to one that lacks the entry, and
// so does a NaN, even against itself. Going through `columnStarts` lets a matrix without starts
// equal one that holds just the 0.
bool SparseMatrix::operator==(SparseMatrix const& other) const
{
    return m() == other.m() && std::ranges::equal(columnStarts(), other.columnStarts()) &&
           mRows == other.mRows && mValues == other.mValues;
}

// The same counting sort, now by row. Since the columns are visited in ascending order, the rows
// of each resulting column come out ascending without a sort.
SparseMatrix SparseMatrix::transpose() const
{
    SparseMatrix result(n(), m());
    for (int const row : mRows)
        ++result.mStarts[row + 1];
    std::partial_sum(result.mStarts.begin(), result.mStarts.end(), result.mStarts.begin());

    result.mRows.resize(nnz());
    result.mValues.resize(nnz());
    auto next = result.mStarts;
    for (std::size_t j = 0; j < n(); ++j) {
        for (auto const [row, value] : column(j)) {
            int const place = next[row]++;
            result.mRows[place] = static_cast<int>(j);
            result.mValues[place] = value;
        }
    }
    return result;
}

SparseMatrix SparseMatrix::submatrix(std::optional<Flags> const& rows,
                                     std::optional<Flags> const& columns) const
{
    if ((rows && rows->size() != m()) || (columns && columns->size() != n()))
        throw std::invalid_argument("A submatrix needs one flag per row or column.");

    // Entry `i` counts the kept rows ahead of row `i`, which is the new index of that row if it is
    // kept. Flags 1, 0, 1 give 0, 1, 1, 2, so row 2 becomes row 1 and the last entry is the new
    // number of rows.
    std::vector<int> keptBefore(m() + 1);
    for (std::size_t i = 0; i < m(); ++i)
        keptBefore[i + 1] = keptBefore[i] + (!rows || (*rows)[i]);

    SparseMatrix result(keptBefore.back(), 0);
    for (std::size_t j = 0; j < n(); ++j) {
        if (columns && !(*columns)[j])
            continue;
        for (auto const [row, value] : column(j))
            if (!rows || (*rows)[row])
                result.push(keptBefore[row], value);
        result.endColumn();
    }
    return result;
}

// Both ranges exclude their end and may be empty. Rows are ascending, so each column is searched
// for its first wanted row and left at the first one past the range.
SparseMatrix SparseMatrix::section(std::size_t rowBegin, std::size_t rowEnd, std::size_t colBegin,
                                   std::size_t colEnd) const
{
    require_inside(rowBegin <= rowEnd && rowEnd <= m() && colBegin <= colEnd && colEnd <= n());
    SparseMatrix result(rowEnd - rowBegin, 0);
    for (std::size_t j = colBegin; j < colEnd; ++j) {
        auto const [rows, values] = column(j);
        std::size_t k = std::ranges::lower_bound(rows, static_cast<int>(rowBegin)) - rows.begin();
        for (; k < rows.size() && std::cmp_less(rows[k], rowEnd); ++k)
            result.push(rows[k] - rowBegin, values[k]);
        result.endColumn();
    }
    return result;
}

// Rows are picked as columns of the transpose, and the second transpose turns the result back.
// Indices may repeat and come in any order, and the rows still end up ascending; `column` rejects
// an index that is out of range.
SparseMatrix SparseMatrix::subsref(std::span<std::size_t const> rows,
                                   std::span<std::size_t const> columns) const
{
    auto const pickColumns = [](SparseMatrix const& source, std::span<std::size_t const> picked) {
        SparseMatrix result(source.m(), 0);
        for (std::size_t const j : picked)
            result.appendColumn(source.column(j).rows, source.column(j).values);
        return result;
    };
    return pickColumns(pickColumns(*this, columns).transpose(), rows).transpose();
}

// Compacts in place, which works because `kept` never passes `next`. `next` runs on across
// columns, as the start of the current column has already been overwritten while its end is still
// the old one. Starts 0, 2, 3 with values 0, 5, 0 become 0, 1, 1 with the value 5.
void SparseMatrix::squeeze()
{
    int kept = 0;
    int next = 0;
    for (std::size_t j = 0; j < n(); ++j) {
        for (; next < mStarts[j + 1]; ++next) {
            if (mValues[next] != 0.0) {
                mRows[kept] = mRows[next];
                mValues[kept++] = mValues[next];
            }
        }
        mStarts[j + 1] = kept;
    }
    mRows.resize(kept);
    mValues.resize(kept);
}

// Stored zeros stay, here and in the negation, so the pattern is unchanged. The subtraction
// depends on this when it matches its sums with their magnitudes entry by entry.
SparseMatrix SparseMatrix::abs() const
{
    SparseMatrix result = *this;
    for (double& value : result.mValues)
        value = std::abs(value);
    return result;
}

SparseMatrix SparseMatrix::operator-() const
{
    SparseMatrix result = *this;
    for (double& value : result.mValues)
        value = -value;
    return result;
}

// `left` is a copy that grows, so a matrix can be joined to itself without reading from storage
// that is being moved.
SparseMatrix horzcat(SparseMatrix left, SparseMatrix const& right)
{
    if (left.m() != right.m())
        throw std::invalid_argument("Matrices side by side need equally many rows.");
    for (std::size_t j = 0; j < right.n(); ++j)
        left.appendColumn(right.column(j).rows, right.column(j).values);
    return left;
}

} // namespace math::core
