#pragma once

// The names of the language kernel and the foundation that every transform uses.

#include "mfxform/platform/foundation/FunctionRef.hpp"
#include "mfxform/platform/foundation/Hash.hpp"
#include "mfxform/platform/foundation/SharedVector.hpp"
#include "mfxform/platform/lang/Constant.hpp"
#include "mfxform/platform/lang/ExternalFunction.hpp"
#include "mfxform/platform/lang/Operators.hpp"
#include "mfxform/platform/lang/ValuePath.hpp"

namespace mf::core {

namespace accum = lang::core::accum;
namespace extrema = lang::core::extrema;
namespace op = lang::core::op;

using lang::core::Array;
using lang::core::ArraySize;
using lang::core::Constant;
using lang::core::Constants;
using lang::core::ContainerPath;
using lang::core::FunctionName;
using lang::core::make_constant;
using lang::core::Order;
using lang::core::Type;
using lang::core::Types;
using lang::core::ValuePath;
using lang::core::ValueTail;
using qvf::FunctionRef;
using qvf::HashMap;
using qvf::HashSet;

using ElementType = lang::core::type::Id;
using Provider = lang::core::ExternalFunctionProvider;

template <class T>
using Vector = qvf::SharedVector<T>;

/// Marks on a value, an equation or an assert. The list keeps order and duplicates.
using Flags = Vector<qvf::ZtId>;

} // namespace mf::core
