#pragma once

// Where nodes live. Private to the expression kernel.

#include <cstddef>

namespace mf::core::detail {

/// Memory for one node of `bytes` bytes, aligned as a pointer. Throws std::bad_alloc.
void* allocate_node(std::size_t bytes);

/// Takes back what `allocate_node(bytes)` gave, on whatever thread it was given.
void free_node(void* block, std::size_t bytes) noexcept;

} // namespace mf::core::detail
