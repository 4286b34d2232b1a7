#pragma once

#include "mfxform/platform/foundation/ZtId.hpp"
#include "mfxform/platform/lang/Constant.hpp"

#include <functional>
#include <optional>

namespace lang::core {

using FunctionName = qvf::BasicZtIdPath<1>;

/// A function of the host, for one list of argument types.
class ExternalFunctionInstance {
public:
    using Evaluate = std::function<Constant(Constants const&)>;

    /// For each argument, the external function of the same arguments that gives the partial
    /// derivative by it, if there is one. The list may be shorter than that of the arguments.
    using PartialDerivatives = std::vector<std::optional<FunctionName>>;

    ExternalFunctionInstance(Type returnType, Evaluate evaluate, PartialDerivatives partialDerivatives = {})
        : mReturnType(std::move(returnType)),
          mEvaluate(std::move(evaluate)),
          mPartialDerivatives(std::move(partialDerivatives))
    {
    }

    Type const& returnType() const { return mReturnType; }
    Constant operator()(Constants const& arguments) const { return mEvaluate(arguments); }

    std::optional<FunctionName> partialDerivative(std::size_t argument) const
    {
        return argument < mPartialDerivatives.size() ? mPartialDerivatives[argument] : std::nullopt;
    }

private:
    Type mReturnType;
    Evaluate mEvaluate;
    PartialDerivatives mPartialDerivatives;
};

/// Finds the host's function for a name and argument types, or throws. It is called only when an
/// external call is met, and may be empty if a model has none.
using ExternalFunctionProvider = std::function<ExternalFunctionInstance(FunctionName const&, Types const&)>;

/// The provider that knows no function: it throws a MessageException that gives the name.
ExternalFunctionInstance default_resolver(FunctionName const& name, Types const& argumentTypes);

/// Asks the provider, or `default_resolver` in place of an empty one.
ExternalFunctionInstance resolve_function(ExternalFunctionProvider const& provider, FunctionName const& name,
                                          Types const& argumentTypes);

} // namespace lang::core
