#include "mfxform/values/ScalarFactor.hpp"

#include <cmath>

namespace mf::core {
namespace {

bool is_multiple_of_identity(Array<double> const& coefficient)
{
    ArraySize const& size = coefficient.size();
    if (size.size() % 2 != 0)
        return false;
    std::size_t const half = size.size() / 2;
    std::size_t order = 1;
    for (std::size_t dimension = 0; dimension < half; ++dimension) {
        if (size[dimension] != size[half + dimension])
            return false;
        order *= size[dimension];
    }
    for (std::size_t position = 0; position < coefficient.numElements(); ++position)
        if (coefficient[position] != (position % (order + 1) == 0 ? coefficient[0] : 0.0))
            return false;
    return true;
}

} // namespace

std::optional<double> extract_scalar_factor(Constant const& coefficient,
                                            ExpressionType::SymbolTypeFcn const& typeOf, Var const& variable)
{
    bool const actsOnArray = !variable.isTime() && typeOf(id(variable).path()).isArray();
    if (coefficient.base() != ElementType::Real || coefficient.numElements() == 0)
        return std::nullopt;

    double const factor = coefficient.real();
    bool const isUniform =
        actsOnArray ? coefficient.isArray() && is_multiple_of_identity(coefficient.get<Array<double>>())
                    : coefficient.allEqual(factor);
    return isUniform && std::isfinite(factor) ? std::optional(factor) : std::nullopt;
}

} // namespace mf::core
