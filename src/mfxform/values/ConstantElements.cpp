/*
 * Reads one element straight from a constant value where it can, and otherwise builds an index
 * expression.
 */
#include "mfxform/values/ConstantElements.hpp"

#include "mfxform/platform/expr/LowerConstantScalarIndexing.hpp"

namespace mf::core {

Expression resolve_constant_value_elements(ValueMap const& values, ValuePath const& path,
                                           std::size_t position)
{
    if (auto const* value = values.at(path).getIf<ConstantValue>()) {
        Constant const& constant = value->value();
        if (!constant.isArray())
            throw lang::core::UnexpectedNonArrayType(value_type(constant));
        // Positions count from 0, so position 3 of a constant with 3 elements falls through to the
        // index expression.
        if (position < constant.numElements())
            return constant.element(position);
    }
    return make_scalar_index(path, position);
}

} // namespace mf::core
