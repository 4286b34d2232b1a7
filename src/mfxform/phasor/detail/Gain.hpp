#pragma once

#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core::phasor {

/// The gain of a transfer function, applied to a signal of this type.
inline Expression amplified(Expression const& gain, Expression const& signal, Type const& type)
{
    return type.isScalar() ? gain * signal : matrix_product(gain, signal);
}

} // namespace mf::core::phasor
