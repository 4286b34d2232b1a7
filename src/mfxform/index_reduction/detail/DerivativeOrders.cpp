/*
 * Rewrites a system so that its equations and intermediates hold first derivatives only. It first
 * finds the highest order of each value that has a second derivative or more, then adds a chain of
 * new variables, each defined by an equation as the derivative of the one below. The old Dots are
 * finally expressed through these variables, in one way for equations and intermediates and in
 * another for constraint equations.
 */
#include "mfxform/index_reduction/detail/ExportPhases.hpp"

#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>

namespace mf::core::index_reduction {
namespace {

/// The highest derivative of each value that has a second one in an intermediate or an equation. They
/// come in the order of the sorted values, the continuous ones last.
std::vector<PathAndOrder> find_higher_derivatives(System const& system)
{
    qvf::SequenceMap<ValuePath, std::size_t> highest;
    auto const note = [&](Expression const& e, Walker&) {
        if (auto const [path, order] = PathAndOrder::of(e); order > 1)
            highest[path] = std::max(highest[path], order);
    };
    // Large nodes need no second visit, since only the maximum order is kept.
    Walker scan(Kind::Dot, note, Visit::OncePerLargeNode);
    for (auto const& [path, value] : system.values())
        if (value.is<Intermediate>())
            scan(*value.definition());
    for_each_expression(system, scan, Parts::Equations);

    std::vector<PathAndOrder> found;
    for (auto const& [path, order] : highest)
        found.push_back({path, order});
    if (found.size() < 2)
        return found;
    ValueMap const values = SortValues{}(system.values());
    // An empty position sorts before any other, which puts the values that are not continuous
    // first; being stable, the sort leaves those in the order in which they were found.
    std::ranges::stable_sort(found, {}, [&](PathAndOrder const& derivative) {
        return values.at(derivative.path).is<Continuous>() ? values.position(derivative.path) : std::nullopt;
    });
    return found;
}

} // namespace

System reduce_derivative_orders(System const& system, PathSet& inputDerivatives)
{
    auto factory = TracedSecondaryVariableFactory::build(system, "ir_dot_order_reduced_");
    qvf::SequenceMap<PathAndOrder, ValuePath> variableFor;
    Vector<Equation> equations;
    // For x with highest order 3, this adds v1 and v2 with the residuals v1 - Dot(x) and v2 -
    // Dot(v1). The third derivative needs no variable, as it becomes Dot(v2).
    for (auto const& [path, highestOrder] : find_higher_derivatives(system)) {
        ValuePath lower = path;
        for (std::size_t order = 1; order < highestOrder; ++order) {
            ValuePath const variable = factory(derived_variable(system.values(), path));
            equations.emplace_back(Expression(variable) - Dot(lower));
            variableFor.insert({path, order}, variable);
            // The mark climbs the chain: once a variable is recorded as an input derivative, the
            // next one above it is recorded too.
            if (inputDerivatives.contains(lower))
                inputDerivatives.insert(variable);
            lower = variable;
        }
    }

    Rewriter toFirstOrder = dot_rewriter([&](Dot const& e) -> Expression {
        auto const [path, order] = PathAndOrder::of(e);
        // The lookup cannot miss: the scan covered the same equations and intermediates, and each
        // chain has a variable for every order below the highest.
        return order > 1 ? Dot(variableFor.at({path, order - 1})) : e;
    });
    // A constraint restricts the states, so it is written in them wherever that is possible.
    Rewriter toStates = dot_rewriter([&](Dot const& e) -> Expression {
        // Here a first derivative is replaced as well: Dot(x) becomes v1 if x has a chain, and
        // otherwise stays.
        ValuePath const* state = variableFor.find(PathAndOrder::of(e));
        return state ? *state : Expression(e);
    });

    equations.append(variableFor.empty() ? system.equations()
                                         : mapEquations(system.equations(), toFirstOrder));
    return system.withValues(factory.incorporateCopy(map_intermediates(system.values(), toFirstOrder)))
        .withEquations(equations)
        .withConstraintEquations(mapConstraintEquations(system.constraint_equations(), toStates));
}

} // namespace mf::core::index_reduction
