/*
 * Analyses a system once for the decomposition: which variables each equation and mode uses, the
 * sparse pattern of equations against variables, the class of each equation and the variables in
 * which it is not affine. The uses are found together with the layout and must be complete before
 * the pattern is built from them. Classes and nonlinear variables come from repeated affine splits
 * that share one working copy of the values; what a split cannot express in the allowed terms and
 * coefficients is the remainder, and the later steps judge an equation by whether it has one.
 */
#include "mfxform/dm/detail/DMDecomposeData.hpp"

#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

#include <algorithm>

namespace mf::core {
namespace {

using namespace dm_common;

/// Follows intermediates, delayed expressions and the initial values of continuous variables, but no mode.
UsedValues::Propagator above_modal_propagator(ValueMap const& values)
{
    // The function returned keeps a reference to `values`, so the map must outlive the search. For
    // a mode, or anything else not listed, it does nothing and the search ends there.
    return [&values](UsedValues const& search, GeneralValuePath const& path, UsedSet& used) {
        Value const& value = values.at(path.local());
        if (auto const* variable = value.getIf<Continuous>())
            search(variable->initial_value(), used);
        else if (auto const* delayed = value.getIf<Delayed>())
            search(delayed->expr(), used);
        else if (value.is<Intermediate>())
            search(*value.definition(), used);
    };
}

/// Affine splits on one working copy of the values, which collects their pieces.
class Splits {
public:
    Splits(System const& system, Provider const& provider)
        : mSystem(system), mProvider(provider), mValues(system.values())
    {
    }

    ValueMap const& values() const { return mValues; }

    // Any coefficient without a Dot is allowed, however much it varies. How much it does vary is
    // judged afterwards, by splitting the affine part again.
    AffineParts derivativesFromTheRest()
    {
        return split(expressionsOf(mSystem.equations()), free_of(Kind::Dot, mValues), Kind::Dot);
    }

    /// What is not affine in the terms with coefficients of at most this variability. Of the references,
    /// those to continuous variables and inputs are terms.
    OptionalExpressions remainders(OptionalExpressions const& expressions, Variability highest, KindSet terms)
    {
        return split(
                   expressions, [&](Expression const& e) { return mVariabilities(e) <= highest; }, terms)
            .remainder;
    }

private:
    AffineParts split(OptionalExpressions const& expressions, ExpressionPredicate isCoefficient,
                      KindSet terms)
    {
        // Expressions without a path, such as Time, pass on their kind alone. A reference to
        // something else, such as a mode, is no term and must qualify as a coefficient or end in
        // the remainder.
        auto const isTerm = [&](Expression const& e) {
            return e.is(terms) && (!e.asPath() || mValues.at(e.path()).is<Continuous, Input>());
        };
        return affineSplit(expressions, mSystem.observables(), mValues, std::move(isCoefficient), isTerm, {},
                           mProvider);
    }

    System const& mSystem;
    Provider const& mProvider;
    ValueMap mValues;
    // Computed from `mValues`, so it must be declared after it: members are initialised in the
    // order of their declaration.
    ExpressionVariability mVariabilities = system_variabilities(mValues);
};

constexpr KindSet signals = only(Kind::Reference, Kind::Time);

void assignEquationFlags(Splits& splits, std::vector<EquationFacts>& equations)
{
    AffineParts const parts = splits.derivativesFromTheRest();
    OptionalExpressions const notConstant =
        splits.remainders(parts.constantPart, Variability::Constant, signals);
    // Takes what the stricter split has left, so an equation with nothing left there has nothing
    // here either.
    OptionalExpressions const notDiscrete = splits.remainders(notConstant, Variability::Discrete, signals);
    OptionalExpressions const variableMass =
        splits.remainders(parts.affinePart, Variability::Mode, Kind::Dot);
    for (std::size_t e = 0; e < equations.size(); ++e) {
        // With derivatives, an equation is Simple if their coefficients vary no more than a mode,
        // else General; the part without derivatives plays no role in that. Without derivatives,
        // 2*x is Simple, a*x is Parametric if a is discrete but not constant, and x*y of two
        // continuous variables is General.
        if (parts.affinePart[e])
            equations[e].kind = variableMass[e] ? EquationClass::General : EquationClass::Simple;
        else
            equations[e].kind = !notConstant[e]  ? EquationClass::Simple
                                : notDiscrete[e] ? EquationClass::General
                                                 : EquationClass::Parametric;
    }
}

/// Appends them, ascending.
void append_variables_in(Expression const& e, UsedValues const& search, MatrixLayout const& layout,
                         Indices& variables)
{
    // The array may hold earlier lists already, so the sort starts at the first new entry. The
    // ascending order is what binary searches in these lists rely on.
    auto const first = static_cast<std::ptrdiff_t>(variables.size());
    for (GeneralValuePath const& path : search(e))
        variables.push_back(layout.variableOf(path));
    std::sort(variables.begin() + first, variables.end());
}

void getNonSLVars(Splits& splits, System const& system, MatrixLayout const& layout, IndexLists& lists)
{
    OptionalExpressions const rest =
        splits.remainders(expressionsOf(system.equations()), Variability::Mode, signals | Kind::Dot);
    // The search runs on the working copy and is made after the split, since a remainder may refer
    // to pieces that the split has put there.
    UsedValues const search = variable_search(above_modal_propagator(splits.values()), splits.values());
    lists.reserve(rest.size(), 0);
    // A list is added even when nothing remains, and is then empty: the lists are found by the
    // position of the equation, and a gap would shift those after it.
    for (std::optional<Expression> const& remainder : rest)
        lists.add([&](Indices& variables) {
            if (remainder)
                append_variables_in(*remainder, search, layout, variables);
        });
}

/// Every element of an equation depends on every element of each variable that it uses.
math::core::SparseMatrix structure_of(std::vector<EquationFacts> const& equations, MatrixLayout const& layout)
{
    // Counted row by row, as the entries are made below: an equation of 2 rows that uses a
    // variable of 3 elements gives 6. The values are all 1.0, since it is the places that matter.
    std::size_t count = 0;
    for (std::size_t const equation : layout.rowEquation)
        for (std::size_t const variable : equations[equation].variables)
            count += layout.variable(variable).count;
    std::vector<math::core::SparseMatrix::Element> entries;
    entries.reserve(count);
    for (std::size_t row = 0; row < layout.rowEquation.size(); ++row)
        for (std::size_t const variable : equations[layout.rowEquation[row]].variables)
            for (std::size_t i = 0; i < layout.variable(variable).count; ++i)
                entries.push_back({row, layout.variable(variable).first + i, 1.0});
    return {layout.rowEquation.size(), layout.variables.scalarCount(), entries};
}

} // namespace

DMDecomposeData::DMDecomposeData(System const& system, Provider const& provider)
    : equations(system.equations().size())
{
    ExpressionType const types = system_types(system, provider);
    UsedValues const search =
        UsedValues(all_propagator(system), system_selector<false, Continuous>(system)).withShortcuts();
    // An equation of a network uses a few variables; if there are more, the array grows as usual.
    constexpr std::size_t expectedUses = 4;
    variableLists.reserve(equations.size(), expectedUses * equations.size());
    // In the same pass as the layout: a second one would fetch each equation from memory again.
    layout = makeEquationData(
        system, types, /*algebraicOnly=*/false, [&](MatrixLayout const& partial, std::size_t e) {
            variableLists.add([&](Indices& variables) {
                append_variables_in(system.equations()[e].expression(), search, partial, variables);
            });
        });
    // Handed out after the last list is in, so that growth of the array cannot disturb what the
    // equations hold.
    for (std::size_t e = 0; e < equations.size(); ++e)
        equations[e].variables = variableLists[e];
    // Needs the finished layout, as a mode may use any of the variables. The modes get lists of
    // their own and do not enter the pattern.
    for (auto const& [path, value] : system.values())
        if (value.is<Mode>()) {
            modes.push_back({path, ground_type(types(path)) == ElementType::Logical, {}});
            append_variables_in(*value.definition(), search, layout, modes.back().variables);
        }
    pattern = structure_of(equations, layout);

    // Made after the pattern, which rests on the system as given; what the splits add goes to
    // their own copy of the values.
    Splits splits(system, provider);
    assignEquationFlags(splits, equations);
    getNonSLVars(splits, system, layout, nonlinearLists);
    for (std::size_t e = 0; e < equations.size(); ++e)
        equations[e].nonlinearVariables = nonlinearLists[e];
}

} // namespace mf::core
