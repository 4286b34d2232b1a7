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
/// A path may be as long as the model, so the search keeps a stack of its own. And it remembers dead
/// ends for the rest of a pass, or each mass on a rigid shaft would search the whole shaft again.
class PathSearch {
public:
    explicit PathSearch(BipartiteGraph& graph) : mGraph(graph) {}

    /// Takes in the equations that the graph has gained.
    void startPass();

    /// Matches an unmatched equation, moving others as needed, and tells whether it could. It colours
    /// the equations that it enters, and enters none that is coloured. A search for a highest
    /// derivative may also pass over those that were coloured when an earlier one of this pass failed.
    bool augment(NodeId equation, Candidates candidates);

    std::span<NodeId const> coloured() const { return mColoured; }
    void clearColours();

private:
    struct Marks {
        bool isColoured = false;
        /// For each kind of candidates, how many of the first edges lead to no free one. A variable
        /// never becomes free again, nor a highest derivative.
        std::array<std::uint32_t, 2> taken{};
        /// A dead end bears the current stamp: all its highest derivatives are held by dead ends.
        std::uint32_t stamp = 0;
    };

    struct Visit {
        NodeId equation;
        std::uint32_t tried = 0;
    };

    bool isHighest(NodeId variable) const { return !mGraph.variables()[variable].hasSuccessor(); }
    bool isCandidate(NodeId variable) const { return mCandidates == Candidates::All || isHighest(variable); }
    bool mayEnter(NodeId equation) const;
    bool enter(NodeId equation);
    void match(NodeId equation, NodeId variable);

    bool isDeadEnd(NodeId equation) const { return mMarks[equation].stamp == mStamp; }
    void markColouredAsDeadEnds();
    void forgetDeadEnds() { ++mStamp; }

    BipartiteGraph& mGraph;
    Candidates mCandidates = Candidates::Highest;
    std::uint32_t mStamp = 1;
    std::vector<Marks> mMarks;
    std::vector<NodeId> mColoured;
    std::vector<Visit> mPath;
};

} // namespace mf::core::index_reduction
