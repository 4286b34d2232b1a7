/*
 * Answers a call from the stored results, or resolves the function by the types of its arguments,
 * runs it and stores what it gives.
 */
#include "mfxform/platform/lang/ResolverEvalFcn.hpp"

namespace lang::core {

std::optional<Constant> ResolverEvalFcn::operator()(FunctionName const& name,
                                                    Constants const& arguments) const
{
    std::pair call(name, arguments);
    if (auto const known = mResults.find(call); known != mResults.end())
        return known->second;

    Types types;
    for (Constant const& argument : arguments)
        types.push_back(value_type(argument));
    Constant result = resolve_function(mProvider, name, types)(arguments);
    // Stored only after the call has returned, so a call that throws leaves no entry and is tried
    // again next time.
    return mResults.emplace(std::move(call), std::move(result)).first->second;
}

} // namespace lang::core
