/*
 * Looks up a host function by name and argument types, through the caller's provider if there is
 * one.
 */
#include "mfxform/platform/lang/ExternalFunction.hpp"

namespace lang::core {

ExternalFunctionInstance default_resolver(FunctionName const& name, Types const&)
{
    throw qvf::MessageException(qvf::platform_message("UnknownExternalFunction", {name.str()}));
}

ExternalFunctionInstance resolve_function(ExternalFunctionProvider const& provider, FunctionName const& name,
                                          Types const& argumentTypes)
{
    // Calling an empty `std::function` would throw `std::bad_function_call`, which does not give
    // the function's name.
    return provider ? provider(name, argumentTypes) : default_resolver(name, argumentTypes);
}

} // namespace lang::core
