#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace qvf {

template <class Signature>
class FunctionRef;

/// A parameter type for callbacks: it refers to the caller's callable and never copies it.
/// Do not store one beyond the call.
template <class Result, class... Arguments>
class FunctionRef<Result(Arguments...)> {
public:
    // NOLINTBEGIN(bugprone-forwarding-reference-overload): the constraint rules out copies
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<Result, F&, Arguments...>) FunctionRef(F&& callable)
        : mCallable(reinterpret_cast<void const*>(std::addressof(callable))),
          mCall(&call<std::remove_reference_t<F>>)
    {
    }
    // NOLINTEND(bugprone-forwarding-reference-overload)

    Result operator()(Arguments... arguments) const
    {
        return mCall(mCallable, std::forward<Arguments>(arguments)...);
    }

private:
    template <class F>
    static Result call(void const* callable, Arguments... arguments)
    {
        F& target = *reinterpret_cast<F*>(const_cast<void*>(callable));
        return static_cast<Result>(target(std::forward<Arguments>(arguments)...));
    }

    void const* mCallable;
    Result (*mCall)(void const*, Arguments...);
};

} // namespace qvf
