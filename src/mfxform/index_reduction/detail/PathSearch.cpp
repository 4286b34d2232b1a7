#include "mfxform/index_reduction/detail/PathSearch.hpp"

#include <algorithm>

namespace mf::core::index_reduction {

void PathSearch::startPass()
{
    mMarks.resize(mGraph.equations().size());
    forgetDeadEnds();
}

void PathSearch::clearColours()
{
    for (NodeId const equation : mColoured)
        mMarks[equation].isColoured = false;
    mColoured.clear();
}

void PathSearch::markColouredAsDeadEnds()
{
    for (NodeId const equation : mColoured)
        mMarks[equation].stamp = mStamp;

    // An equation that had its colour before the search has not been tried.
    auto const leadsOn = [&](NodeId variable) {
        VariableNode const& node = mGraph.variables()[variable];
        return isHighest(variable) && !(node.isMatched() && isDeadEnd(node.match));
    };
    for (NodeId const equation : mColoured)
        if (std::ranges::any_of(mGraph.equations()[equation].edges, leadsOn))
            return forgetDeadEnds();
}

void PathSearch::match(NodeId equation, NodeId variable)
{
    // It may be taking the variable from a dead end, which would open a way out of them.
    if (mCandidates == Candidates::All && isHighest(variable) && !isDeadEnd(equation))
        forgetDeadEnds();
    mGraph.match(equation, variable);
}

bool PathSearch::mayEnter(NodeId equation) const
{
    return !mMarks[equation].isColoured && (mCandidates == Candidates::All || !isDeadEnd(equation));
}

/// Matches the equation to a free variable if it has one, and else puts it on the path.
bool PathSearch::enter(NodeId equation)
{
    Marks& marks = mMarks[equation];
    if (!std::exchange(marks.isColoured, true))
        mColoured.push_back(equation);

    std::vector<NodeId> const& edges = mGraph.equations()[equation].edges;
    for (auto& next = marks.taken[static_cast<std::size_t>(mCandidates)]; next < edges.size(); ++next) {
        if (isCandidate(edges[next]) && !mGraph.variables()[edges[next]].isMatched()) {
            match(equation, edges[next]);
            return true;
        }
    }
    mPath.push_back({equation});
    return false;
}

bool PathSearch::augment(NodeId equation, Candidates candidates)
{
    mCandidates = candidates;
    bool isFound = enter(equation);
    while (!isFound && !mPath.empty()) {
        std::vector<NodeId> const& edges = mGraph.equations()[mPath.back().equation].edges;
        if (mPath.back().tried == edges.size()) {
            mPath.pop_back();
            continue;
        }
        NodeId const variable = edges[mPath.back().tried++];
        NodeId const holder = mGraph.variables()[variable].match;
        if (isCandidate(variable) && mayEnter(holder))
            isFound = enter(holder);
    }

    // Each equation of the path takes the variable that the next one has given up.
    for (auto const [onPath, tried] : mPath)
        match(onPath, mGraph.equations()[onPath].edges[tried - 1]);
    mPath.clear();
    if (!isFound && candidates == Candidates::Highest)
        markColouredAsDeadEnds();
    return isFound;
}

} // namespace mf::core::index_reduction
