/*
 * Splits a list of expressions into constant part, affine part and remainder, with one extractor
 * and one factory for the whole list. The pieces made on the way reach `values` only after the
 * last split. The two helpers prepare its arguments: a coefficient test based on variability and a
 * list drawn from equations.
 */
#include "mfxform/frame/AffineSplit.hpp"

#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {

AffineParts affineSplit(OptionalExpressions const& expressions, ObservableMap const& observables,
                        ValueMap& values, ExtractAffineTerm::Test isCoefficient,
                        ExtractAffineTerm::Test isTerm, SubsystemTypes subsystemTypes, Provider provider)
{
    // Shared by all the expressions, so that pieces from different ones cannot clash in name.
    SecondaryVariableFactory pieces(SecondaryVariableFactoryBuilder("piece")(observables)(values));
    ExtractAffineTerm const split =
        system_extractor(values, system_types(values, std::move(subsystemTypes), std::move(provider)),
                         std::move(isCoefficient), std::move(isTerm), pieces);

    AffineParts lists;
    for (OptionalExpressions* list : {&lists.constantPart, &lists.affinePart, &lists.remainder})
        list->reserve(expressions.size());
    for (auto const& expression : expressions) {
        read_ahead(expressions, expression, anyKind, &values);
        // An absent expression still adds an entry to each list, so index i means the same
        // expression in all three and in the input.
        auto [constantPart, affinePart, remainder] = split(expression);
        lists.constantPart.push_back(std::move(constantPart));
        lists.affinePart.push_back(std::move(affinePart));
        lists.remainder.push_back(std::move(remainder));
    }
    // The returned parts may refer to pieces, so `values` must have received them before the
    // caller looks one up.
    pieces.incorporate(values);
    return lists;
}

ExtractAffineTerm::Test constant_test(ValueLookup values)
{
    // The variabilities are set up once, when the test is made, and not for each expression
    // tested.
    return [variabilities = system_variabilities(std::move(values))](Expression const& e) {
        return variabilities(e) == Variability::Constant;
    };
}

OptionalExpressions expressionsOf(Vector<Equation> const& equations)
{
    OptionalExpressions expressions;
    expressions.reserve(equations.size());
    for (Equation const& equation : equations)
        expressions.emplace_back(equation.expression());
    return expressions;
}

} // namespace mf::core
