// The operations of SparseMatrix that CXSparse carries out.

#include "mfxform/platform/math/SparseMatrix.hpp"

#include "mfxform/platform/math/GaussianElimination.hpp"
#include "mfxform/platform/math/Tolerances.hpp"

#include <cs.h>

#include <cmath>
#include <memory>
#include <new>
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
    cs_di const pattern = view(*this);
    auto const d = own(cs_di_dmperm(&pattern, naturalOrder));
    return {.p{d->p, d->p + m()},
            .q{d->q, d->q + n()},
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
