#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace mf::core {

/// For each vertex, the vertices that its edges lead to.
using Digraph = std::vector<std::vector<std::size_t>>;

struct StrongComponents {
    /// All vertices, component by component, and ascending within one.
    std::vector<std::size_t> vertices;
    /// Where each component starts in `vertices`, and where the last one ends.
    std::vector<std::size_t> starts{0};

    std::size_t size() const { return starts.size() - 1; }
    std::span<std::size_t const> operator[](std::size_t k) const
    {
        return {vertices.data() + starts[k], starts[k + 1] - starts[k]};
    }
};

/// Tarjan's algorithm, from the vertices in ascending order and along edges in stored order. A
/// component comes after all that it leads to; without cycles that is the depth-first postorder.
StrongComponents strong_components(Digraph const& graph);

} // namespace mf::core
