#include "mfxform/index_reduction/detail/PathSearch.hpp"

namespace mf::core::index_reduction {

void PathSearch::startPass()
{
    mMarks.resize(mGraph.equations().size());
}

void PathSearch::clearColours()
{
    for (NodeId const equation : mColoured)
        mMarks[equation].isColoured = false;
    mColoured.clear();
}

bool PathSearch::isCandidate(NodeId variable) const
{
    return mCandidates == Candidates::All || !mGraph.variables()[variable].hasSuccessor();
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
            mGraph.match(equation, edges[next]);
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
        if (isCandidate(variable) && !mMarks[holder].isColoured)
            isFound = enter(holder);
    }

    // Each equation of the path takes the variable that the next one has given up.
    for (auto const [onPath, tried] : mPath)
        mGraph.match(onPath, mGraph.equations()[onPath].edges[tried - 1]);
    mPath.clear();
    return isFound;
}

} // namespace mf::core::index_reduction
