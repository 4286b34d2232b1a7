/*
 * Adds the derivatives of the equations to the system and turns as many Dots into algebraic
 * variables. The path runs from with_dummy_derivatives through select_dummies, which goes down the
 * orders of differentiation level by level, builds a numeric Jacobian for each and takes its pivot
 * columns as the derivatives to replace. The result is a map from derivative to new variable,
 * which then steers a rewriter over the whole system. Selection and final assembly share one
 * factory, so that the variables made on the way end up in the values. A level with too few pivots
 * ends the phase without a system.
 */
#include "mfxform/index_reduction/detail/ExportPhases.hpp"

#include "mfxform/index_reduction/detail/Coefficients.hpp"
#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/platform/system/SystemDifferentiator.hpp"

namespace mf::core::index_reduction {
namespace {

using math::core::SparseMatrix;
using NodeIds = std::vector<NodeId>;
using Dummies = qvf::SequenceMap<PathAndOrder, ValuePath>;

/// Differentiated equations, and the derivatives among which each needs a dummy.
struct Level {
    NodeIds equations;
    NodeIds candidates;
};

/// The ends of the chains that hold a derivative.
template <class Node>
NodeIds highest_derivatives(std::vector<Node> const& nodes)
{
    NodeIds highest;
    // In a chain x, x', x'' only x'' passes: x has no predecessor, x' has a successor. A variable
    // without derivatives has no predecessor either and is left out.
    for (NodeId id = 0; id < nodes.size(); ++id)
        if (nodes[id].hasPredecessor() && !nodes[id].hasSuccessor())
            highest.push_back(id);
    return highest;
}

/// The predecessors that are derivatives themselves.
template <class Node>
NodeIds next_lower_derivatives(std::vector<Node> const& nodes, NodeIds const& ids)
{
    NodeIds lower;
    // The predecessor is used as an index unchecked, so each id must have one. The ids of a level
    // do, since both this filter and highest_derivatives require it. From f'' this yields f'; from
    // f' it yields nothing, because f is no derivative.
    for (NodeId const id : ids)
        if (nodes[nodes[id].predecessor].hasPredecessor())
            lower.push_back(nodes[id].predecessor);
    return lower;
}

/// The entries of the level's Jacobian, equations by candidates, that are numbers other than zero.
SparseMatrix constant_coefficients(BipartiteGraph const& graph, Level const& level)
{
    VarSet candidates;
    // A candidate's position in this set becomes its column number. It is filled in the order of
    // level.candidates because independent_candidates uses the column to index that list.
    candidates.reserve(level.candidates.size());
    for (NodeId const id : level.candidates)
        candidates.insert(Var(graph.variables()[id].variable.path, graph.variables()[id].variable.order));

    System const& system = graph.system();
    auto partials = SecondaryVariableFactory::build(system, "ir_jac_derivative_");
    Differentiate const differentiate = system_differentiator(system, partials, candidates, graph.provider());
    ScalarView const view(system.values(), graph.provider(), {&partials});
    Coefficients coefficient(view, system.notes(), graph.provider());

    // An entry without a numeric value counts as zero and gets no element, so it cannot become a
    // pivot. For 2*x' + p*y' with a symbolic p, the row holds just 2.0 in the column of x'.
    std::vector<SparseMatrix::Element> numbers;
    for (std::size_t row = 0; row < level.equations.size(); ++row) {
        Expression const& equation = graph.equations()[level.equations[row]].equation.expression();
        for (auto const& [candidate, entry] : differentiate(equation))
            if (double const number = coefficient(entry).value_or(0.0); number != 0.0)
                numbers.push_back({row, *candidates.position(candidate), number});
    }
    return {level.equations.size(), level.candidates.size(), numbers};
}

/// The leftmost independent columns, so that the choice follows the order of the model.
NodeIds independent_candidates(BipartiteGraph const& graph, Level const& level)
{
    // With the rows (1, 2, 0) and (0, 0, 1), column 1 is twice column 0 and is flagged, so the
    // candidates 0 and 2 are chosen.
    math::core::Flags const isDependent = constant_coefficients(graph, level).depcolFlags();
    NodeIds chosen;
    for (std::size_t column = 0; column < isDependent.size(); ++column)
        if (!isDependent[column])
            chosen.push_back(level.candidates[column]);
    return chosen;
}

void report_dummies(Dummies const& dummies)
{
    if (!wants_details())
        return;
    for (auto const& [replaced, dummy] : dummies)
        report_detail(
            xform_message("IndexReductionPrintDummies",
                          {to_string(dummy), std::to_string(replaced.order), to_string(replaced.path)}));
}

/// From the highest derivatives down; a level chooses among the lower derivatives of what the level
/// above has chosen.
std::optional<Dummies> select_dummies(BipartiteGraph const& graph, SecondaryVariableFactory& factory)
{
    Level level{highest_derivatives(graph.equations()), highest_derivatives(graph.variables())};
    // Equations without a match need no dummy. Dropping them here keeps them out of the lower
    // levels too, as those are derived from this list.
    std::erase_if(level.equations, [&](NodeId id) { return !graph.equations()[id].isMatched(); });

    Dummies dummies;
    while (!level.equations.empty()) {
        NodeIds const chosen = independent_candidates(graph, level);
        // Independent columns cannot outnumber the rows, so a difference means too few: two
        // equations whose numeric columns have rank 1 yield one candidate, and one equation would
        // have no dummy.
        if (chosen.size() != level.equations.size()) {
            report("IndexReductionFailDynamicDummy");
            return std::nullopt;
        }
        for (NodeId const id : chosen) {
            // The key holds the order as well as the path, so x' and x'' of the same variable get
            // separate dummies, both derived from the value x.
            PathAndOrder const& replaced = graph.variables()[id].variable;
            dummies.insert(replaced, factory(derived_variable(graph.system().values(), replaced.path)));
        }
        report_dummies(dummies);
        // Both lists go one step down their chains, so the loop ends once no equation has a
        // derivative below. The candidates come from the chosen ones alone, not from the whole
        // level.
        level = {next_lower_derivatives(graph.equations(), level.equations),
                 next_lower_derivatives(graph.variables(), chosen)};
    }
    return dummies;
}

} // namespace

std::optional<System> with_dummy_derivatives(BipartiteGraph const& graph)
{
    auto factory = TracedSecondaryVariableFactory::build(graph.system(), "ir_dummy_derivative_");
    std::optional<Dummies> const dummies = select_dummies(graph, factory);
    if (!dummies)
        return std::nullopt;

    Vector<Equation> equations;
    equations.reserve(graph.equations().size());
    for (EquationNode const& node : graph.equations())
        equations.push_back(node.equation);

    // In every part: a Dot that stayed, in an initial equation say, would be tied to nothing.
    Rewriter substitute = dot_rewriter([&](Dot const& e) -> Expression {
        // The order has to match too: if x'' alone has a dummy, x' stays a Dot.
        ValuePath const* dummy = e.id().isLocal() ? dummies->find(PathAndOrder::of(e)) : nullptr;
        return dummy ? *dummy : Expression(e);
    });
    System const system = mapSystem(graph.system().withEquations(equations), substitute);
    // The values come from the mapped system, not from the graph's, so that the Dots replaced in
    // definitions stay replaced when the new variables join them.
    return system.withValues(factory.incorporateCopy(system.values()));
}

} // namespace mf::core::index_reduction
