/*
 * Tells whether a coefficient amounts to one finite number times its variable. The overload for a
 * Constant checks element type and shape, lays the numbers out as a matrix with a column for each
 * element of the variable, and leaves the verdict to the Jacobian overload.
 */
#include "mfxform/values/ScalarFactor.hpp"

#include <cmath>

namespace mf::core {
namespace {

/// The number of elements of an array whose dimensions make up `size` twice over.
std::optional<std::size_t> order_of_square(ArraySize const& size)
{
    // Dimensions 2, 3, 2, 3 give 6, while 2, 3, 3, 2 fail at the first pair, 2 against 3.
    if (size.size() % 2 != 0)
        return std::nullopt;
    std::size_t const half = size.size() / 2;
    std::size_t order = 1;
    for (std::size_t dimension = 0; dimension < half; ++dimension) {
        if (size[dimension] != size[half + dimension])
            return std::nullopt;
        order *= size[dimension];
    }
    return order;
}

} // namespace

std::optional<double> extract_scalar_factor(math::core::SparseMatrix const& jacobian)
{
    bool const actsOnArray = jacobian.n() != 1;
    if (jacobian.m() == 0 || (actsOnArray && jacobian.m() != jacobian.n()))
        return std::nullopt;

    double const factor = jacobian(0, 0);
    for (std::size_t column = 0; column < jacobian.n(); ++column)
        for (auto const [row, value] : jacobian.column(column))
            if (value != factor || (actsOnArray && row != column))
                return std::nullopt;
    // The loop sees stored entries alone, so a gap shows only in their count: diag(2, 2, 0) has
    // two entries for three rows and is rejected, while no entries at all mean the factor 0.
    bool const coversAllRows = jacobian.nnz() == 0 || jacobian.nnz() == jacobian.m();
    return coversAllRows && std::isfinite(factor) ? std::optional(factor) : std::nullopt;
}

std::optional<double> extract_scalar_factor(Constant const& coefficient,
                                            ExpressionType::SymbolTypeFcn const& typeOf, Var const& variable)
{
    bool const actsOnArray = !variable.isTime() && typeOf(id(variable).path()).isArray();
    // Without elements the column count below could be zero, and it is used as a divisor.
    if (coefficient.base() != ElementType::Real || coefficient.numElements() == 0)
        return std::nullopt;

    std::optional<std::size_t> columns = 1;
    if (actsOnArray)
        columns = coefficient.isArray() ? order_of_square(coefficient.size()) : std::nullopt;
    if (!columns)
        return std::nullopt;
    std::vector<double> numbers(coefficient.numElements());
    for (std::size_t position = 0; position < numbers.size(); ++position)
        numbers[position] = coefficient.real(position);
    return extract_scalar_factor(
        math::core::SparseMatrix::fromDense(numbers.size() / *columns, *columns, numbers));
}

} // namespace mf::core
