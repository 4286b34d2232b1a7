/*
 * Decides which recorded solutions can be used, by spreading knowledge from source variables along
 * dependency edges. Each edge belongs to one equation, and two counts steer the walk: the live
 * edges into a vertex and the unsettled edges of an equation. Dependencies and solutions have to
 * be added first, because propagate takes the graph apart as it goes. A solution survives only if
 * its variable was eliminated and its equation was used up.
 */
#include "mfxform/elimination/detail/PsAnalysis.hpp"
#include "mfxform/frame/StrongComponents.hpp"

#include <algorithm>

namespace mf::core::ps {

SignalFlow::SignalFlow(System const& system)
    : mValues(system.values()),
      mVertices(mValues.size()),
      mPendingEdges(system.equations().size()),
      mIsUsedUp(system.equations().size())
{
    for (std::size_t vertex = 0; vertex < mValues.size(); ++vertex)
        mVertices[vertex].isSource = mValues.nth(vertex).second.is<Input>();
}

void SignalFlow::addDependency(std::size_t equation, ValuePath const& from, ValuePath const& to)
{
    Edge const edge{vertexOf(from), vertexOf(to), equation};
    // A pair of variables is joined once, by the first equation that links them. A later equation
    // gets no edge for the pair and its pending count does not grow.
    if (!mConnected.insert({edge.from, edge.to}).second)
        return;
    mVertices[edge.from].out.push_back(mEdges.size());
    mVertices[edge.to].in.push_back(mEdges.size());
    mVertices[edge.to].hasSelfLoop |= edge.from == edge.to;
    ++mVertices[edge.to].inDegree;
    ++mPendingEdges[equation];
    mEdges.push_back(edge);
}

bool SignalFlow::recordSolution(ValuePath const& variable, Solution solution)
{
    bool const isFirst = mSolutions.insert(variable, std::move(solution));
    if (!isFirst)
        mOverDetermined.push_back(vertexOf(variable));
    return isFirst;
}

std::optional<Solutions> SignalFlow::propagate() &&
{
    for (std::size_t const vertex : mOverDetermined)
        removeVertex(vertex);
    // Sources are fixed before loops are cut, so an input that loses its incoming edges with a
    // loop does not become a source afterwards.
    for (Vertex& vertex : mVertices)
        vertex.isSource &= vertex.inDegree == 0;
    if (!hasStartingPoint())
        return std::nullopt;
    removeLoops();
    for (std::size_t const vertex : mBlocked)
        removeVertex(vertex);

    for (std::size_t source = 0; source < mVertices.size(); ++source) {
        if (!mVertices[source].isSource)
            continue;
        if (Solution const* solution = mSolutions.find(mValues.nth(source).first))
            mVertices[source].isEliminated = mIsUsedUp[solution->equation] = true;
        Visit visit{source + 1, {source}};
        enter(source, visit);
        // Removal waits until the walk is over, because enter is still iterating over the out
        // lists that removeVertex empties.
        for (std::size_t const edge : visit.edges)
            removeEdge(mEdges[edge]);
        for (std::size_t const vertex : visit.vertices)
            removeVertex(vertex);
    }
    return mSolutions.filtered([&](ValuePath const& variable, Solution const& solution) {
        return mVertices[vertexOf(variable)].isEliminated && mIsUsedUp[solution.equation];
    });
}

bool SignalFlow::hasStartingPoint() const
{
    auto const isInput = [](auto const& entry) { return entry.second.template is<Input>(); };
    return std::ranges::any_of(mSolutions, [&](auto const& entry) { return isSource(entry.first); }) ||
           (std::ranges::any_of(mValues, isInput) && std::ranges::any_of(mEdges, &Edge::isLive));
}

void SignalFlow::removeLoops()
{
    Digraph graph(mVertices.size());
    for (Edge const& edge : mEdges)
        if (edge.isLive)
            graph[edge.from].push_back(edge.to);
    StrongComponents const components = strong_components(graph);
    // A component of one vertex is left alone even if it has a self-loop, which enter and examine
    // handle instead.
    for (std::size_t k = 0; k < components.size(); ++k)
        if (components[k].size() > 1)
            for (std::size_t const vertex : components[k])
                removeVertex(vertex);
}

/// A self-loop counts as an edge into its vertex, but is never followed and never settled.
void SignalFlow::enter(std::size_t vertex, Visit& visit)
{
    mVertices[vertex].enteredIn = visit.number;
    for (std::size_t const edge : mVertices[vertex].out) {
        std::size_t const next = mEdges[edge].to;
        if (mEdges[edge].isLive && next != vertex && examine(edge, visit) &&
            mVertices[next].enteredIn != visit.number)
            qvf::with_stack_room([&] { enter(next, visit); });
    }
}

/// Tells whether the edge's end is known now: it waits for no other edge of that equation.
bool SignalFlow::examine(std::size_t number, Visit& visit)
{
    Edge& edge = mEdges[number];
    Vertex& end = mVertices[edge.to];
    // The in-degree stays the same during a visit while the pending count drops at once, so both
    // are tested. Take a->b in one equation and a->y, b->y in another: coming through b, y has
    // in-degree 2 and 2 pending edges and is unknown; then a->y finds 1 pending edge and y is
    // known.
    bool const isKnown = end.inDegree == 1 || mPendingEdges[edge.equation] < 2;
    end.isEliminated |= isKnown;
    if (isKnown && !end.hasSelfLoop)
        visit.vertices.push_back(edge.to);

    visit.edges.push_back(number);
    settle(edge);
    if (mPendingEdges[edge.equation] == 0)
        mIsUsedUp[edge.equation] = true;
    return isKnown;
}

void SignalFlow::settle(Edge& edge)
{
    if (std::exchange(edge.isPending, false))
        --mPendingEdges[edge.equation];
}

void SignalFlow::removeEdge(Edge& edge)
{
    // An edge can arrive here from the visit's list and from the lists of both its ends; the
    // exchanged flags make each count drop only once.
    settle(edge);
    if (std::exchange(edge.isLive, false))
        --mVertices[edge.to].inDegree;
}

void SignalFlow::removeVertex(std::size_t number)
{
    Vertex& vertex = mVertices[number];
    vertex.isSource = false;
    for (auto* edges : {&vertex.in, &vertex.out})
        for (std::size_t const edge : std::exchange(*edges, {}))
            removeEdge(mEdges[edge]);
}

} // namespace mf::core::ps
