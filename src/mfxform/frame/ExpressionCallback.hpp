#pragma once

#include "mfxform/platform/expr/Expression.hpp"

namespace mf::core {

/// A parameter type for what is done to each expression of a system: the caller's callable, and the
/// kinds of node that it cares about. An expression that holds none of them is passed over, and in a
/// large system that is most of the work saved. A callable that has `handled()`, as Rewriter and Walker
/// do, names its kinds itself; any other cares about all.
template <class Result>
class ExpressionCallback {
public:
    using Function = FunctionRef<Result(Expression const&)>;

    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, ExpressionCallback> && std::convertible_to<F&, Function>)
        ExpressionCallback(F&& callable) // NOLINT(bugprone-forwarding-reference-overload): it is constrained
        : mFunction(callable)
    {
        if constexpr (requires { callable.handled(); })
            mHandled = callable.handled();
    }

    ExpressionCallback(KindSet handled, Function function) : mHandled(handled), mFunction(function) {}

    KindSet handled() const { return mHandled; }

    Result operator()(Expression const& e) const { return e.contains(mHandled) ? mFunction(e) : Result(e); }

private:
    KindSet mHandled = anyKind;
    Function mFunction;
};

} // namespace mf::core
