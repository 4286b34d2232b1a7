/*
 * Builds the UndefinedValue message from the path printed as an expression, which keeps Output.hpp
 * out of the header.
 */
#include "mfxform/platform/expr/Memo.hpp"

#include "mfxform/platform/expr/Output.hpp"

namespace mf::core {

UndefinedValue::UndefinedValue(GeneralValuePath const& path)
    : Cloneable(qvf::platform_message("UndefinedValue", {to_string(Expression(path))}))
{
}

} // namespace mf::core
