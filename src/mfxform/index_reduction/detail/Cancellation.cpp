/*
 * Finds variables that an equation mentions but does not depend on, with the cheap test first. It
 * counts occurrences in the affine part of each equation, looking through intermediates, and keeps
 * the variables that are repeated. Only for these does it differentiate the equation, and it
 * reports those whose partial derivative is the number zero. Both steps work over one ScalarView,
 * which is also given the factories for the intermediates that they create.
 */
#include "mfxform/index_reduction/detail/Cancellation.hpp"

#include "mfxform/index_reduction/detail/Coefficients.hpp"
#include "mfxform/index_reduction/detail/VariableScan.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/platform/system/SystemDifferentiator.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"

namespace mf::core::index_reduction {
namespace {

/// Splits equations by their variables and scalar inputs, with all that is not continuous as coefficients.
ExtractAffineTerm affine_in_variables(ScalarView const& view, SecondaryVariableFactory& pieces)
{
    // The variabilities are worked out once, when the lambda is made, and then serve all
    // equations.
    auto const isCoefficient = [variabilities = system_variabilities(view.values())](Expression const& e) {
        return variabilities(e) < Variability::Continuous;
    };
    auto const isVariable = [&view](Expression const& e) {
        if (!e.is(Kind::Reference))
            return e.is(Kind::Dot);
        Value const& value = view.value(e.path());
        return value.is<Continuous>() || (value.is<Input>() && value.get<Input>().type().numElements() == 1);
    };
    return system_extractor(view.values(), view.types(), isCoefficient, isVariable, pieces);
}

/// A variable of both branches counts as in the branch where it is rarer. One of a single branch
/// counts only if it is repeated there.
void count_branches(Conditional const& choice, VariableScan& scan)
{
    // Only one branch is active at a time, so occurrences in different branches cannot cancel each
    // other and must not be added up. With x + x in one branch and x in the other, x counts as a
    // single occurrence; with x - x in one and 0 in the other, it counts as repeated.
    qvf::SequenceMap<PathAndOrder, bool> isRepeatedInElse;
    for (auto const& [variable, isRepeated] : scan(choice.elseValue()))
        isRepeatedInElse.insert(variable, isRepeated);

    VariableSet inThen;
    for (auto const& [variable, isRepeated] : scan(choice.thenValue())) {
        inThen.insert(variable);
        if (bool const* inElse = isRepeatedInElse.find(variable))
            scan.add({variable, isRepeated && *inElse});
        else if (isRepeated)
            scan.add({variable, true});
    }
    // The loop above has dealt with the variables of both branches. What is left are those of the
    // else branch alone.
    for (auto const& [variable, isRepeated] : isRepeatedInElse)
        if (isRepeated && !inThen.contains(variable))
            scan.add({variable, true});
}

/// Counts variables and inputs; but not the Dots of inputs, nor what stands in a condition, an index
/// or a call.
VariableScan occurrence_counter(ScalarView const& view)
{
    return VariableScan(variableUses, [&view](Expression const& e, VariableScan& scan) {
        if (e.is(variableUses)) {
            PathAndOrder const variable = PathAndOrder::of(e);
            Value const& value = view.value(variable.path);
            // An intermediate is not counted itself but scanned through its definition. In x - w +
            // y with w = x, that makes two occurrences of x, one direct and one through w, and a
            // single one of y.
            if (e.is(Kind::Dot) ? !value.is<Input>() : value.is<Continuous, Input>())
                scan.add({variable});
            else if (value.is<Intermediate>())
                scan.definition(variable.path, [&] { return view.simplifiedDefinition(variable.path); });
        } else if (e.is(op::Id::MatrixProduct)) {
            // Scanned in expanded form, so that the count goes by the entries of the factors that
            // really meet in the product.
            scan.visit(view.expandProduct(e));
        } else if (e.is(Kind::Conditional)) {
            count_branches(e.get<Conditional>(), scan);
        } else if (e.is(Kind::ScalarIndex)) {
            scan.visit(e.get<ScalarIndex>().base());
        } else if (!e.is(only(Kind::FunctionCall, Kind::ExternalCall))) {
            scan.operands(e);
        }
    });
}

/// For each equation, the variables that are repeated in its affine part.
std::vector<Vars> find_candidates(System const& system, ScalarView const& view,
                                  SecondaryVariableFactory& pieces)
{
    ExtractAffineTerm const split = affine_in_variables(view, pieces);
    VariableScan count = occurrence_counter(view);
    std::vector<Vars> candidates(system.equations().size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        read_ahead(system, system.equations()[i]);
        // An equation without an affine part gets no candidates, and so is never differentiated.
        std::optional<Expression> const affine = split(system.equations()[i].expression()).affinePart;
        if (!affine)
            continue;
        for (auto const& [variable, isRepeated] : count(view.normalize(*affine)))
            if (isRepeated)
                candidates[i].emplace_back(variable.path, variable.order);
    }
    return candidates;
}

} // namespace

std::vector<VariableSet> find_zero_derivatives(System const& system, Provider const& provider,
                                               std::shared_ptr<SimplifiedDefinitions> definitions)
{
    // The view holds pointers to both factories, so they are declared before it and outlive it.
    auto pieces = SecondaryVariableFactory::build(system, "ir_affine_piece_");
    auto partials = SecondaryVariableFactory::build(system, "ir_jac_derivative_");
    ScalarView const view(system.values(), provider, {&pieces, &partials}, std::move(definitions));
    std::vector<Vars> const candidates = find_candidates(system, view, pieces);

    // One differentiator for the candidates of all equations, so that they share their intermediates'
    // partials.
    VarSet selected;
    for (Vars const& ofEquation : candidates)
        for (Var const& candidate : ofEquation)
            selected.insert(candidate);
    Differentiate const differentiate = system_differentiator(system, partials, selected, provider);
    Coefficients coefficient(view, system.notes(), provider);

    std::vector<VariableSet> zeros(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Most of the cost lies in differentiating, so equations without a repeated variable skip
        // it.
        if (candidates[i].empty())
            continue;
        // The whole equation is differentiated, not just the affine part in which the candidates
        // were found. In x - w + x * x with w = x, the affine part cancels, but the derivative
        // still contains x, so x is kept.
        auto const entries = differentiate(view.normalize(system.equations()[i].expression()));
        // The test errs towards keeping a variable. A missing entry does not count as zero, and
        // neither does one without a known value, since an empty optional is unequal to 0.0. For x
        // - w + y with w = x, the entry for x is 1 - 1 = 0, and x is reported.
        for (Var const& candidate : candidates[i])
            if (Expression const* entry = entries.find(candidate); entry && coefficient(*entry) == 0.0)
                zeros[i].insert({candidate.path().local(), candidate.order()});
    }
    return zeros;
}

} // namespace mf::core::index_reduction
