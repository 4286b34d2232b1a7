/*
 * Groups the vertices of a directed graph into strongly connected components by one depth-first
 * search. A vertex goes onto a stack when it is first met, and its entry in mLowLink passes from
 * unseen to a place on that stack and at last to finished. If its own place is still the lowest
 * when its edges are done, everything from there up the stack is one component.
 */
#include "mfxform/frame/StrongComponents.hpp"

#include "mfxform/platform/foundation/StackGuard.hpp"

#include <algorithm>
#include <limits>

namespace mf::core {
namespace {

class Tarjan {
public:
    explicit Tarjan(Digraph const& graph) : mGraph(graph), mLowLink(graph.size(), unseen) {}

    StrongComponents run() &&
    {
        for (std::size_t vertex = 0; vertex < mGraph.size(); ++vertex)
            lowLink(vertex);
        return std::move(mComponents);
    }

private:
    static constexpr std::size_t unseen = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t finished = unseen - 1;

    /// The lowest place on the stack of open vertices that the vertex can reach.
    std::size_t lowLink(std::size_t vertex)
    {
        if (mLowLink[vertex] == unseen)
            qvf::with_stack_room([&] { search(vertex); });
        return mLowLink[vertex];
    }

    void search(std::size_t vertex)
    {
        std::size_t const place = mOpen.size();
        mOpen.push_back(vertex);
        mLowLink[vertex] = place;
        for (std::size_t const next : mGraph[vertex]) {
            std::size_t const reached = lowLink(next);
            // A finished vertex reads as larger than any place, so edges into closed components
            // change nothing. With edges 0 to 1, 1 to 0 and 1 to 2, vertex 2 closes alone, then 0
            // and 1 together: vertices 2, 0, 1 and starts 0, 1, 3.
            mLowLink[vertex] = std::min(mLowLink[vertex], reached);
        }
        if (mLowLink[vertex] == place)
            closeComponent(place);
    }

    void closeComponent(std::size_t place)
    {
        std::span const members = std::span(mOpen).subspan(place);
        // Sorting may disturb the stack here, because this stretch is cut off below.
        std::ranges::sort(members);
        for (std::size_t const member : members) {
            mLowLink[member] = finished;
            mComponents.vertices.push_back(member);
        }
        mComponents.starts.push_back(mComponents.vertices.size());
        mOpen.resize(place);
    }

    Digraph const& mGraph;
    std::vector<std::size_t> mLowLink;
    std::vector<std::size_t> mOpen;
    StrongComponents mComponents;
};

} // namespace

StrongComponents strong_components(Digraph const& graph)
{
    return Tarjan(graph).run();
}

} // namespace mf::core
