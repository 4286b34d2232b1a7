/*
 * Alternates between matching and differentiating until each equation that needs a variable has
 * one. run() repeats step() while it asks for another pass; a step first differentiates what the
 * pass before selected, then searches an augmenting path for each unmatched equation. The
 * equations that a failed search has coloured become the next selection. A finished matching is
 * still refused if it rests on a variable that occurs only conditionally.
 */
#include "mfxform/index_reduction/IndexReductionAlgorithm.hpp"

#include "mfxform/index_reduction/detail/Occurrences.hpp"
#include "mfxform/index_reduction/detail/PathSearch.hpp"
#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {

using namespace index_reduction;

IndexReductionAlgorithm::IndexReductionAlgorithm(BipartiteGraph& graph, std::size_t maxSteps)
    : mGraph(graph), mSearch(std::make_unique<PathSearch>(graph)), mMaxSteps(maxSteps)
{
}

IndexReductionAlgorithm::~IndexReductionAlgorithm() = default;

bool IndexReductionAlgorithm::run()
{
    Outcome outcome = Outcome::Again;
    std::size_t steps = 0;
    try {
        for (; outcome == Outcome::Again && steps < mMaxSteps; ++steps)
            outcome = step();
    } catch (std::exception const&) {
        return false;
    }

    // Tested before the limit, so that a matching completed in the last permitted pass still
    // counts.
    if (outcome == Outcome::Done)
        return isMatchingUnconditional();
    if (steps == mMaxSteps)
        report("IndexReductionFailIterations");
    return false;
}

void IndexReductionAlgorithm::differentiateSelected()
{
    // Sorting makes the order of the new equations independent of the order in which the searches
    // met the old ones.
    std::ranges::sort(mSelected);
    for (NodeId const equation : std::exchange(mSelected, {}))
        if (!mGraph.equations()[equation].hasSuccessor())
            mGraph.differentiate(equation);
    mSearch->startPass();
}

void IndexReductionAlgorithm::selectColoured()
{
    mSelected.insert(mSelected.end(), mSearch->coloured().begin(), mSearch->coloured().end());
    mSearch->clearColours();
}

bool IndexReductionAlgorithm::isMatchingUnconditional() const
{
    UnconditionalOccurrence alwaysHolds(mGraph.view());
    Expressions conditional;
    for (EquationNode const& node : mGraph.equations()) {
        read_ahead(mGraph.equations(), node, anyKind, &mGraph.system().values(), &EquationNode::equation);
        // The test for a partner has to come first, as noNode is no valid index into the
        // variables.
        if (!node.isMatched() || mGraph.variables()[node.match].isEliminated)
            continue;
        Expression const& e = node.equation.expression();
        if (!alwaysHolds(e, mGraph.variables()[node.match].variable))
            conditional.push_back(e);
    }

    report_conditional_equations("IndexReductionPossiblyConditional", conditional);
    return conditional.empty();
}

IndexReductionAlgorithm::Outcome FundIndexReductionAlgorithm::step()
{
    differentiateSelected();
    // Differentiation may have added higher derivatives, so the marks are renewed before any
    // search for a highest one.
    mGraph.eliminateSupersededVariables();

    for (NodeId equation = 0; equation < mGraph.equations().size(); ++equation) {
        EquationNode const& node = mGraph.equations()[equation];
        if (node.hasSuccessor() || node.isMatched())
            continue;
        // No derivative of an equation without variables has any.
        if (node.edges.empty())
            return Outcome::Again;
        if (!mSearch->augment(equation, Candidates::Highest)) {
            selectColoured();
            return Outcome::Again;
        }
        // Otherwise the equations visited by this successful search would be selected along with
        // those of a later failure.
        mSearch->clearColours();
    }
    return Outcome::Done;
}

IndexReductionAlgorithm::Outcome ExtdIndexReductionAlgorithm::step()
{
    differentiateSelected();

    Outcome outcome = Outcome::Done;
    for (NodeId equation = 0; equation < mGraph.equations().size(); ++equation) {
        if (mGraph.equations()[equation].isMatched())
            continue;
        if (mSearch->augment(equation, Candidates::Highest)) {
            mSearch->clearColours();
            continue;
        }
        // Done before the second search, so that this selection comes from the failed one.
        selectColoured();
        // The colours of this search stay: it only meets equations that are to be differentiated or
        // have been, and no highest derivative is to be had through those.
        if (!mSearch->augment(equation, Candidates::All))
            return Outcome::Failed;
        // A lower derivative is only a stopgap, so the pass cannot count as the last even if all
        // other equations are matched.
        outcome = Outcome::Again;
    }
    return outcome;
}

} // namespace mf::core
