/*
 * Judges the system by splitting expressions into an affine part and a remainder and looking at
 * what remains. The differentiated equations are tested first and must leave no remainder at all.
 * Then the system's own equations lose the Dots whose coefficients are piecewise constant, and a
 * second split looks for Dots with varying coefficients in the rest. The values made by the splits
 * stay in local factories; only the verdict gets out.
 */
#include "mfxform/index_reduction/detail/ExportPhases.hpp"

#include "mfxform/index_reduction/detail/Occurrences.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core::index_reduction {
namespace {

ExtractAffineTerm::Test varies_at_most(Variability limit, System const& system)
{
    // The variabilities are computed once and carried in the closure, not worked out again for
    // each expression tested.
    return [limit, variabilities = system_variabilities(system)](Expression const& e) {
        return variabilities(e) <= limit;
    };
}

/// Whether the differentiated equations are affine, with constant coefficients, in the time, the inputs
/// and the variables that have derivatives.
bool has_affine_constraints(BipartiteGraph const& graph)
{
    System const& system = graph.system();
    // A variable counts as a state if the graph holds a derivative of it, that is, if its node has
    // a successor.
    HashSet<ValuePath> states;
    for (VariableNode const& node : graph.variables())
        if (node.hasSuccessor())
            states.insert(node.variable.path);
    // With a state x, an input u and an algebraic y, x + 2*time - u splits without remainder,
    // while x + y leaves y behind and fails the test.
    auto const isTerm = [&](Expression const& e) {
        if (!e.is(Kind::Reference))
            return e.is(Kind::Time);
        return states.contains(e.path()) || graph.view().value(e.path()).is<Input>();
    };

    auto pieces = SecondaryVariableFactory::build(system, "ir_affine_piece_");
    ExtractAffineTerm const split = system_extractor(
        system, graph.view().types(), varies_at_most(Variability::Constant, system), isTerm, pieces);
    // Equations that were never differentiated are passed over, so without differentiated ones the
    // answer is true.
    return std::ranges::none_of(graph.equations(), [&](EquationNode const& node) {
        return node.hasSuccessor() && split(node.equation.expression()).remainder;
    });
}

} // namespace

bool is_left_to_solver(BipartiteGraph const& graph)
{
    if (!has_affine_constraints(graph))
        return false;

    // What is left of the differential equations without their Dots of piecewise constant coefficients.
    System const& system = graph.system();
    auto pieces = SecondaryVariableFactory::build(system, "ir_affine_piece_");
    ExtractAffineTerm const splitOffSteadyMasses = system_extractor(
        system, graph.view().types(), varies_at_most(Variability::Mode, system), is_dot, pieces);
    Verdicts holdsDot = contains_derivative(system.values());
    // With a piecewise constant p, p*x' + sin(x) leaves sin(x), whereas x*x' + p keeps its Dot.
    // Equations without a Dot, or without a remainder, add nothing.
    Expressions rests;
    for (Equation const& equation : system.equations())
        if (holdsDot(equation.expression()))
            if (auto const rest = splitOffSteadyMasses(equation.expression()).remainder)
                rests.push_back(*rest);

    // A Dot that can still be split off has a coefficient that varies.
    ValueLookup const values = ValueLookup(system).with(pieces);
    // The rests may refer to pieces made by the first split, hence the extended lookup. Here a
    // coefficient may be anything that is free of Dots.
    auto nonlinearPieces = SecondaryVariableFactory::build(system, "ir_nonlinear_piece_");
    ExtractAffineTerm const splitOffMasses =
        system_extractor(values, system_types(values, graph.provider()), free_of(only(Kind::Dot), values),
                         is_dot, nonlinearPieces);
    // If nothing was left over, the answer is false. A rest such as x*x' still has an affine part
    // in x' and also makes it false.
    return !rests.empty() && std::ranges::none_of(rests, [&](Expression const& e) {
        return splitOffMasses(e).affinePart.has_value();
    });
}

} // namespace mf::core::index_reduction
