// The operations of SparseMatrix that CXSparse carries out.

#include "mfxform/platform/math/SparseMatrix.hpp"

#include "mfxform/platform/math/Matching.hpp"
#include "mfxform/platform/math/Tolerances.hpp"
#include "mfxform/platform/math/detail/GaussianElimination.hpp"

#include <cs.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>

namespace math::core {
namespace {

/// A sum this small, relative to the magnitudes of its terms, is only their rounding errors.
constexpr double roundingLevel = 128 * qvf_get_eps();

struct Free {
    void operator()(cs_di* matrix) const { cs_di_spfree(matrix); }
    void operator()(cs_dis* analysis) const { cs_di_sfree(analysis); }
    void operator()(cs_din* factors) const { cs_di_nfree(factors); }
    void operator()(cs_did* decomposition) const { cs_di_dfree(decomposition); }
};

template <class Result>
std::unique_ptr<Result, Free> own(Result* result)
{
    if (!result)
        throw std::bad_alloc{};
    return std::unique_ptr<Result, Free>{result};
}

/// A matrix as CXSparse reads it, without a copy.
cs_di view(SparseMatrix const& matrix)
{
    // To CXSparse, null values mean a bare pattern, even where there is no entry.
    static constexpr double noValue = 0.0;
    return {.nzmax = static_cast<int>(matrix.nnz()),
            .m = static_cast<int>(matrix.m()),
            .n = static_cast<int>(matrix.n()),
            .p = const_cast<int*>(matrix.columnStarts().data()),
            .i = const_cast<int*>(matrix.rowIndices().data()),
            .x = const_cast<double*>(matrix.nnz() ? matrix.values().data() : &noValue),
            .nz = -1};
}

SparseMatrix copy_of(cs_di const& matrix)
{
    SparseMatrix result(matrix.m, 0, matrix.p[matrix.n]);
    for (int j = 0; j < matrix.n; ++j) {
        int const begin = matrix.p[j];
        int const end = matrix.p[j + 1];
        result.appendColumn({matrix.i + begin, matrix.i + end}, {matrix.x + begin, matrix.x + end});
    }
    return result;
}

/// `magnitudes` has the pattern of `sums`, and holds the summed magnitudes of each entry's terms.
SparseMatrix without_cancelled(SparseMatrix sums, SparseMatrix const& magnitudes)
{
    for (std::size_t k = 0; k < sums.nnz(); ++k)
        if (double& sum = sums.values()[k];
            std::isfinite(sum) && std::abs(sum) <= roundingLevel * magnitudes.values()[k])
            sum = 0.0;
    sums.squeeze();
    return sums;
}

/// A pattern renumbered so that a maximum matching lies on its diagonal, where CXSparse finds it at once.
///
/// Its own search starts afresh for every column, which is quadratic on a ladder in an unlucky order.
struct MatchedPattern {
    std::vector<int> originalRows, originalColumns;
    std::vector<int> starts, rows;

    explicit MatchedPattern(SparseMatrix const& matrix)
        : originalRows(matrix.m()), originalColumns(matrix.n()), starts(matrix.n() + 1), rows(matrix.nnz())
    {
        std::vector<int> const rowOf = maximum_matching(matrix);
        std::iota(originalColumns.begin(), originalColumns.end(), 0);
        auto const rest = std::stable_partition(originalColumns.begin(), originalColumns.end(),
                                                [&](int j) { return rowOf[j] != unmatched; });

        std::vector<int> placeOf(matrix.m(), unmatched);
        int placed = 0;
        for (int const j : std::span{originalColumns.begin(), rest})
            placeOf[rowOf[j]] = placed++;
        for (int i = 0; i < std::ssize(placeOf); ++i) {
            if (placeOf[i] == unmatched)
                placeOf[i] = placed++;
            originalRows[placeOf[i]] = i;
        }

        // The diagonal entry leads its column, for the greedy start that CXSparse makes on a deficient
        // pattern.
        auto const originalStarts = matrix.columnStarts();
        int size = 0;
        for (int k = 0; k < std::ssize(originalColumns); ++k) {
            int const j = originalColumns[k];
            if (rowOf[j] != unmatched)
                rows[size++] = k;
            for (int entry = originalStarts[j]; entry < originalStarts[j + 1]; ++entry)
                if (int const i = matrix.rowIndices()[entry]; i != rowOf[j])
                    rows[size++] = placeOf[i];
            starts[k + 1] = size;
        }
    }
};

std::vector<std::size_t> permuted(std::vector<int> const& values, int const* order)
{
    std::vector<std::size_t> result(values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        result[k] = values[order[k]];
    return result;
}

} // namespace

SparseMatrix SparseMatrix::operator+(SparseMatrix const& other) const
{
    if (m() != other.m() || n() != other.n())
        throw std::invalid_argument("A sum or difference needs matrices of equal size.");
    cs_di const left = view(*this);
    cs_di const right = view(other);
    return copy_of(*own(cs_di_add(&left, &right, 1.0, 1.0)));
}

SparseMatrix SparseMatrix::operator-(SparseMatrix const& other) const
{
    return without_cancelled(*this + -other, abs() + other.abs());
}

SparseMatrix SparseMatrix::structuralProduct(SparseMatrix const& other) const
{
    if (n() != other.m())
        throw std::invalid_argument("A product needs as many rows on the right as columns on the left.");
    cs_di const left = view(*this);
    cs_di const right = view(other);
    return copy_of(*own(cs_di_multiply(&left, &right)));
}

SparseMatrix SparseMatrix::operator*(SparseMatrix const& other) const
{
    return without_cancelled(structuralProduct(other), abs().structuralProduct(other.abs()));
}

SparseMatrix::DmPermVectorsTag SparseMatrix::dmperm() const
{
    constexpr int naturalOrder = 0;
    MatchedPattern matched(*this);
    cs_di pattern = view(*this);
    pattern.p = matched.starts.data();
    pattern.i = matched.rows.data();
    pattern.x = nullptr;
    auto const d = own(cs_di_dmperm(&pattern, naturalOrder));
    return {.p = permuted(matched.originalRows, d->p),
            .q = permuted(matched.originalColumns, d->q),
            .r{d->r, d->r + d->nb + 1},
            .s{d->s, d->s + d->nb + 1},
            .cc{std::begin(d->cc), std::end(d->cc)},
            .rr{std::begin(d->rr), std::end(d->rr)}};
}

std::optional<SparseMatrix::LUMatrices> SparseMatrix::lu() const
{
    // CXSparse itself refuses only a pivot that is exactly zero.
    if (!GaussianElimination::ofRegular(*this))
        return std::nullopt;

    constexpr int naturalOrder = 0;
    constexpr double largestPivot = 1.0;
    cs_di const matrix = view(*this);
    auto const analysis = own(cs_di_sqr(naturalOrder, &matrix, false));
    std::unique_ptr<cs_din, Free> const factors{cs_di_lu(&matrix, analysis.get(), largestPivot)};
    if (!factors)
        return std::nullopt;

    LUMatrices result{copy_of(*factors->L), copy_of(*factors->U), {factors->pinv, factors->pinv + m()}};
    result.L.squeeze();
    result.U.squeeze();
    return result;
}

} // namespace math::core
