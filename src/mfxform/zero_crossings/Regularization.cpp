/*
 * Trades redundant scalar equations for minimising ones, in stages that hand the system back
 * unchanged as soon as one finds nothing to do. The equations are split into parts with and
 * without Dots, and the latter by variables; the later stages read that one split by equation
 * index. From it come the redundant elements and, separately, the variables that are free to move,
 * with their Jacobian, from which observableRows makes the new rows. The two results meet only at
 * the end, where the smaller number decides how many elements are exchanged.
 */
#include "mfxform/zero_crossings/Regularization.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/zero_crossings/detail/LinearNetwork.hpp"

#include <algorithm>

namespace mf::core {
namespace {

using namespace zero_crossings;

/// The equations split by Dots, and what is free of Dots split by variables.
struct SplitEquations {
    // Entry i of each part belongs to equation i of the system, so a split can only be read
    // against the equations in their original order.
    AffineParts dots;
    // Made from dots.constantPart alone, so for a differential equation it describes just the
    // terms beside the Dots.
    AffineParts linear;

    std::size_t size() const { return dots.constantPart.size(); }
    bool isDifferential(std::size_t i) const { return dots.affinePart[i] || dots.remainder[i]; }

    /// Whether the equation is algebraic and linear with constant coefficients.
    bool isSelected(std::size_t i) const { return !isDifferential(i) && !linear.remainder[i]; }
};

// One scalar of an array equation: {2, 1} is the second element of the third equation.
struct Element {
    std::size_t equation;
    std::uint64_t position;
};

SplitEquations split_equations(LinearNetwork& network)
{
    AffineParts dots = network.splitDots(expressionsOf(network.system().equations()));
    AffineParts linear = network.splitLinear(dots.constantPart);
    return {std::move(dots), std::move(linear)};
}

/// Whether an algebraic equation is linear, but with numbers that are not known yet.
bool has_parametric_equation(LinearNetwork& network, SplitEquations const& split)
{
    // Equations that failed the split with constant coefficients are tried again with coefficients
    // up to Discrete. One that leaves no remainder now was held back by its coefficients alone.
    // With nothing to retry, all_of holds and the answer is no.
    OptionalExpressions remainders;
    for (std::size_t i = 0; i < split.size(); ++i)
        if (!split.isDifferential(i) && split.linear.remainder[i])
            remainders.push_back(split.linear.remainder[i]);
    return !std::ranges::all_of(network.splitLinear(remainders, Variability::Discrete).remainder,
                                &std::optional<Expression>::has_value);
}

/// The elements of the selected equations that are combinations of earlier ones, in order.
std::vector<Element> dependent_elements(LinearNetwork const& network, Linearizer const& linear,
                                        SplitEquations const& split)
{
    JacobianBuilder rows = linear.builder();
    std::vector<Element> elements;
    for (std::size_t i = 0; i < split.size(); ++i) {
        if (!split.isSelected(i))
            continue;
        auto const& terms = split.linear.affinePart[i];
        // An equation without variable terms still adds its rows, with zeros for the terms, so
        // that its constant part enters the comparison.
        rows.row(terms ? *terms : zero_of(network.types()(network.system().equations()[i].expression())),
                 split.linear.constantPart[i]);
        // Keeps one label per row: if an equation of three elements takes the row count from 4 to
        // 7, this adds positions 0, 1 and 2. The row numbers below depend on that match.
        for (std::uint64_t position = 0; elements.size() < rows.rowCount(); ++position)
            elements.push_back({i, position});
    }

    // Dependence is tested by columns, hence the transpose. If x + y = 1 stands twice, the first
    // stays and the second is flagged; x + y = 2 in second place is no combination, because the
    // constant term is part of the row.
    math::core::Flags const isDependent = network.linearForms(linear, rows).transpose().depcolFlags();
    std::vector<Element> dependent;
    for (std::size_t row = 0; row < elements.size(); ++row)
        if (isDependent[row])
            dependent.push_back(elements[row]);
    return dependent;
}

/// The variables that are the system's own, and that enter every equation with a constant coefficient.
Vars candidate_variables(LinearNetwork const& network, SplitEquations const& split)
{
    UsedValues const search(transient_propagator(network.values()),
                            system_selector<true, Continuous>(network.values()));
    UsedSet used;
    auto const exclude = [&](std::optional<Expression> const& part) {
        if (part)
            search(*part, used);
    };
    for (std::size_t i = 0; i < split.size(); ++i) {
        exclude(split.dots.affinePart[i]);
        exclude(split.dots.remainder[i]);
        // A nonlinear equation rules out the variables of its whole Dot-free part, those in its
        // linear terms too: x + y*y = 0 excludes x as well as y. candidate_jacobian relies on this
        // when it skips such rows.
        if (split.linear.remainder[i])
            exclude(split.dots.constantPart[i]);
    }

    Vars candidates;
    for (VariableBlock const& block : network.variables().blocks())
        if (!block.fixed && !used.contains(block.path))
            candidates.push_back(block.var());
    return candidates;
}

/// The Jacobian of all equations by the candidates, less the rows that cannot hold one.
SparseMatrix candidate_jacobian(Linearizer const& linear, SplitEquations const& split, Vars const& candidates)
{
    JacobianBuilder rows = linear.builder();
    // Differential equations take part if their Dot-free part is linear, since moving a candidate
    // would disturb them as well. A row without an affine part holds no variable, and one with a
    // remainder holds no candidate.
    for (std::size_t i = 0; i < split.size(); ++i)
        if (split.linear.affinePart[i] && !split.linear.remainder[i])
            rows.row(*split.linear.affinePart[i]);
    return rows.evaluate(linear.evaluator(), candidates);
}

// Needs the removed elements in rising order of equation and position, as dependent_elements gives
// them, because one iterator follows both levels of the loop. An element out of order would hold
// it up, and those after it would stay in the result.
Vector<Equation> without_elements(Vector<Equation> const& equations, std::span<Element const> removed,
                                  ExpressionType const& types)
{
    Vector<Equation> result;
    auto next = removed.begin();
    for (std::size_t i = 0; i < equations.size(); ++i) {
        auto const isHit = [&] { return next != removed.end() && next->equation == i; };
        if (!isHit()) {
            result.push_back(equations[i]);
            continue;
        }
        Expression const& e = equations[i].expression();
        std::vector<std::uint64_t> kept;
        for (std::uint64_t position = 0, count = types(e).numElements(); position < count; ++position) {
            if (isHit() && next->position == position)
                ++next;
            else
                kept.push_back(position);
        }
        // With positions 0 and 2 of three removed, kept is {1} and the equation is narrowed to
        // that element. An equation that loses all its elements is dropped.
        if (!kept.empty())
            result.push_back(equations[i].withExpression(block_index_of(e, kept)));
    }
    return result;
}

} // namespace

SystemBundle Regularization::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"Regularization"}, mProvider,
                            std::bind_front(&Regularization::systemXform, this));
}

System Regularization::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System Regularization::systemXform(System const& system, ExpressionType const& types) const
{
    // Without a branch observable nothing is minimised, and most models have none: the map's summary of
    // flags tells so without a pass over its entries.
    ObservableMap const& observables = system.observables();
    if (!may_hold(observables, ObservableFlags::Branch) ||
        std::ranges::none_of(observables, is_branch_observable))
        return system;

    LinearNetwork network(system, types);
    SplitEquations const split = split_equations(network);
    if (!mExtend && has_parametric_equation(network, split))
        return system;

    Linearizer const linear = network.linearizer("equation");
    // Redundancy is settled before the branch observables are looked at, so a system with nothing
    // to exchange may have observables that are not affine.
    std::vector<Element> const dependent = dependent_elements(network, linear, split);
    if (dependent.empty())
        return system;

    Vars const candidates = candidate_variables(network, split);
    SparseMatrix const forms =
        observableRows(network, candidates, candidate_jacobian(linear, split, candidates), *mUnitContext);

    // Keeps the number of scalar equations: with 3 redundant elements and 2 forms, the first 2
    // elements go, 2 rows come, and the third element stays. Without forms the count is 0 and the
    // equations remain as they were.
    std::size_t const count = std::min(dependent.size(), forms.m());
    Vector<Equation> equations =
        without_elements(system.equations(), std::span(dependent).first(count), types);
    for (Expression const& row : network.rowExpressions(forms, count))
        equations.emplace_back(row, Flags{MFFlagStrings::nodalFlag()});
    return system.withEquations(std::move(equations));
}

} // namespace mf::core
