#pragma once

#include "mfxform/platform/lang/ExternalFunction.hpp"

#include <map>

namespace lang::core {

/// Evaluates calls of the host's functions, each distinct call once.
class ResolverEvalFcn {
public:
    explicit ResolverEvalFcn(ExternalFunctionProvider provider) : mProvider(std::move(provider)) {}

    /// Always gives a value: what the provider or the function throws passes to the caller.
    std::optional<Constant> operator()(FunctionName const& name, Constants const& arguments) const;

private:
    ExternalFunctionProvider mProvider;
    mutable std::map<std::pair<FunctionName, Constants>, Constant> mResults;
};

} // namespace lang::core
