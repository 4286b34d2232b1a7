#pragma once

#include "mfxform/index_reduction/BipartiteGraph.hpp"

namespace mf::core {

namespace index_reduction {
class PathSearch;
}

/// The algorithm of Pantelides: match each equation to a highest derivative by augmenting paths, and
/// where a search fails, differentiate the equations that it has visited.
class IndexReductionAlgorithm {
public:
    enum class Outcome { Failed, Again, Done };

    /// The graph must outlive it.
    IndexReductionAlgorithm(BipartiteGraph& graph, std::size_t maxSteps);
    virtual ~IndexReductionAlgorithm();

    /// Makes at most `maxSteps` passes, and tells whether they found a complete matching that holds in
    /// every branch of every conditional. A failed differentiation is reported, not thrown.
    bool run();

    /// One pass. It begins by differentiating the equations that the pass before has selected.
    virtual Outcome step() = 0;

protected:
    void differentiateSelected();

    /// Moves the colours of the searches so far to the selection.
    void selectColoured();

    BipartiteGraph& mGraph;
    std::unique_ptr<index_reduction::PathSearch> mSearch;

private:
    bool isMatchingUnconditional() const;

    std::size_t mMaxSteps;
    std::vector<NodeId> mSelected;
};

/// A pass ends at the first search that fails. It never finds that there is no matching.
class FundIndexReductionAlgorithm : public IndexReductionAlgorithm {
public:
    using IndexReductionAlgorithm::IndexReductionAlgorithm;

    Outcome step() override;
};

/// A pass gathers all failures: an equation that finds no highest derivative takes a lower one for
/// the time being. If even that fails, the system is structurally singular.
class ExtdIndexReductionAlgorithm : public IndexReductionAlgorithm {
public:
    using IndexReductionAlgorithm::IndexReductionAlgorithm;

    Outcome step() override;
};

} // namespace mf::core
