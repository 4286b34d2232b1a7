/*
 * Turns a graph with differentiated equations back into a system, or gives nothing. The
 * differentiations are counted first, which settles whether there is anything to export; then the
 * system is built with dummy derivatives or with constraint equations, and handed through a fixed
 * series of phases. The phases from tie_input_derivatives() on share the graph's set of input
 * derivatives, except those that deal with surplus dots and the mass matrix.
 */
#include "mfxform/frame/NewVariables.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/index_reduction/detail/ExportPhases.hpp"
#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>

namespace mf::core {
namespace index_reduction {

Value derived_variable(ValueMap const& values, ValuePath const& source)
{
    Value const& value = values.at(source);
    // A source that is not continuous has no tolerance to hand on, so the default takes its place.
    double const abstol = value.is<Continuous>() ? double(value.get<Continuous>().abstol()) : defaultAbstol;
    return Continuous(Priority::None, 0.0, abstol, {}, {}, {},
                      make_transforminfo(TransformType::IndexReduction, source, value));
}

ValueMap map_intermediates(ValueMap const& values, Mapping mapping)
{
    return transformValues(values, [&](ValuePath const&, Value const& value) {
        return value.is<Intermediate>() ? Intermediate(mapping(*value.definition())) : value;
    });
}

// If some intermediate holds a Dot, a reference may lead to one, and looking for the Dot itself is
// not enough.
KindSet ways_to_a_dot(ValueMap const& values)
{
    return intermediates_hold(values, Kind::Dot) ? variableUses : Kind::Dot;
}

System with_constraint_equations(BipartiteGraph const& graph)
{
    Vector<Equation> equations;
    Vector<ConstraintEquation> constraints = graph.system().constraint_equations();
    for (EquationNode const& top : graph.equations()) {
        if (!top.isMatched() || top.hasSuccessor())
            continue;
        equations.push_back(top.equation);
        // Only the last equation of a chain stays an equation. With f, f' and f'' in the graph,
        // f'' is kept, and f' and then f are added to the constraints that the system already had.
        for (NodeId id = top.predecessor; id != noNode; id = graph.equations()[id].predecessor) {
            Equation const& lower = graph.equations()[id].equation;
            constraints.emplace_back(lower.expression(), lower.flags());
        }
    }
    return graph.system().withEquations(equations).withConstraintEquations(constraints);
}

} // namespace index_reduction

using namespace index_reduction;

namespace {

std::size_t most_differentiations(BipartiteGraph const& graph)
{
    std::size_t most = 0;
    for (EquationNode const& node : graph.equations())
        most = std::max(most, node.order);
    return most;
}

void report_success(BipartiteGraph const& graph)
{
    report("IndexReductionSuccess");
    if (!wants_details())
        return;
    for (EquationNode const& node : graph.equations())
        if (node.hasPredecessor())
            report_detail({quarvel::common::mf::system::xform::IndexReductionPrintDiffEquation(
                equation_text(node.equation.expression()), std::to_string(node.order),
                equation_text(graph.equations()[node.predecessor].equation.expression()))});
}

} // namespace

std::optional<System> BipartiteGraph::exportReducedSystem(bool dummyDerivatives) const
{
    // One more than the largest number of differentiations, so 1 means that no equation was
    // differentiated.
    std::size_t const index = most_differentiations(*this) + 1;
    if (index == 1) {
        report("IndexReductionLowIndexFound");
        return std::nullopt;
    }
    report("IndexReductionDifferentialIndex", {std::to_string(index)});
    if (index == 2 && is_left_to_solver(*this)) {
        report("IndexReductionRuntime");
        return std::nullopt;
    }

    std::optional<System> system =
        dummyDerivatives ? with_dummy_derivatives(*this) : with_constraint_equations(*this);
    // Has to precede the phases below, which are given mInputDerivatives after this call has added
    // to it.
    if (system)
        system = tie_input_derivatives(*system, mProvider, mInputDerivatives);
    if (system) {
        system = reduce_derivative_orders(*system, mInputDerivatives);
        system = replace_repeated_input_dots(*system, mProvider, mInputDerivatives);
        system = replace_surplus_dots(*system, mProvider);
    }
    if (system)
        system = with_checked_mass_matrix(*system, mProvider);
    if (!system)
        return std::nullopt;
    // Reported only here, since the phases above can still end without a system.
    report_success(*this);
    return SortValues{}(*system);
}

} // namespace mf::core
