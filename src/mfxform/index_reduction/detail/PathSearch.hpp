#pragma once

#include "mfxform/index_reduction/BipartiteGraph.hpp"

#include <array>

namespace mf::core::index_reduction {

/// The variables that a search may match to.
enum class Candidates { Highest, All };

/// The depth-first search for augmenting paths. At each equation it first looks for a free variable,
/// and then goes on through the matched ones, both in the order of the edges. That order decides the
/// matching, and with it which equations are differentiated and how.
///
/// A path may be as long as the model, so the search keeps a stack of its own.
class PathSearch {
public:
    explicit PathSearch(BipartiteGraph& graph) : mGraph(graph) {}

    /// Takes in the equations that the graph has gained.
    void startPass();

    /// Matches an unmatched equation, moving others as needed, and tells whether it could. It colours
    /// the equations that it enters, and enters none that is coloured.
    bool augment(NodeId equation, Candidates candidates);

    std::span<NodeId const> coloured() const { return mColoured; }
    void clearColours();

private:
    struct Marks {
        bool isColoured = false;
        /// For each kind of candidates, how many of the first edges lead to no free one. A variable
        /// never becomes free again, nor a highest derivative.
        std::array<std::uint32_t, 2> taken{};
    };

    struct Visit {
        NodeId equation;
        std::uint32_t tried = 0;
    };

    bool isCandidate(NodeId variable) const;
    bool enter(NodeId equation);

    BipartiteGraph& mGraph;
    Candidates mCandidates = Candidates::Highest;
    std::vector<Marks> mMarks;
    std::vector<NodeId> mColoured;
    std::vector<Visit> mPath;
};

} // namespace mf::core::index_reduction
