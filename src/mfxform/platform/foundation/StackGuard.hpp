#pragma once

#include "mfxform/platform/foundation/FunctionRef.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace qvf {
namespace detail {

/// The addresses at which a frame still has room below it. Empty until the thread first asks.
struct StackWindow {
    std::uintptr_t low = 0;
    std::uintptr_t size = 0;
};

[[gnu::tls_model("initial-exec")]] extern thread_local constinit StackWindow stackWindow;

void run_with_stack_room(FunctionRef<void()> work);

} // namespace detail

/// Calls `work` and returns its result, on a fresh stack segment if the current stack is nearly
/// used up. A recursion that passes through here once per level can go to any depth; it stays on
/// the caller's thread and exceptions pass as usual. The check costs one comparison.
///
/// A runaway recursion ends in std::length_error once its segments add up to several gigabytes. A thread
/// keeps the segments of its deepest recursion, up to half a gigabyte, for the next one; those it does not
/// use next, the system may take back when it is short of memory.
template <class Work>
std::invoke_result_t<Work&> with_stack_room(Work&& work)
{
    auto const frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (frame - detail::stackWindow.low < detail::stackWindow.size) [[likely]]
        return work();

    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
        detail::run_with_stack_room(work);
    } else {
        std::optional<std::invoke_result_t<Work&>> result;
        detail::run_with_stack_room([&] { result.emplace(work()); });
        return std::move(*result);
    }
}

} // namespace qvf
