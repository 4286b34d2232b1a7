/*
 * Reads a system as rows of numbers over one fixed sequence of columns, and turns such rows back
 * into expressions. The constructor settles the columns; the splits separate linear parts from
 * offsets and remainders and may add pieces to mValues. A linearizer must therefore be made after
 * the splits whose results it is to evaluate. observableRows goes through these steps for the
 * branch observables and forms their least-squares conditions.
 */
#include "mfxform/zero_crossings/detail/LinearNetwork.hpp"

#include "mfxform/frame/LinearRows.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Literals.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/zero_crossings/Regularization.hpp"

#include <algorithm>

namespace mf::core::zero_crossings {
namespace {

// Collects the paths that are not local, looking through intermediates, from equations and
// observables only. Being a set, it gives each path once.
UsedSet subsystem_values(System const& system)
{
    UsedValues const search(intermediate_propagator(system), std::not_fn(&GeneralValuePath::isLocal));
    UsedSet used;
    for (Parts const part : {Parts::Equations, Parts::Observables})
        for_each_expression(
            system, [&](Expression const& e) { search(e, used); }, part);
    return used;
}

// The result holds branch observables only, so its indices are not those of the system's
// observables. Only the linear factor of the unit conversion is applied: a factor of 0.001 gives
// 0.001 * expression, and a factor of 1 leaves the expression as it is.
OptionalExpressions branch_observables_in_si(System const& system, unit_manager::Context const& units)
{
    auto const parser = units.createParser();
    OptionalExpressions converted;
    for (auto const& entry : system.observables()) {
        if (!is_branch_observable(entry))
            continue;
        Observable const& observable = entry.second;
        double const factor = parser->parse(observable.unit().view()).getFundamentalConversion().linear();
        converted.push_back(factor == 1.0 ? observable.expression() : factor * observable.expression());
    }
    return converted;
}

} // namespace

LinearNetwork::LinearNetwork(System const& system, ExpressionType const& types)
    : mSystem(system), mTypes(types), mValues(system.values())
{
    for (auto const& [path, value] : system.values()) {
        if (value.is<Continuous>())
            mVariables.add(path, types, hasFlag(value, MFFlagStrings::interfaceFlag()));
        else if (value.is<Input>())
            mInputs.add(path, types);
    }
    // Subsystem values are added after the system's own continuous values, so they take the last
    // places among the variables.
    for (GeneralValuePath const& path : subsystem_values(system))
        mVariables.add(path, types, /*fixed=*/true);

    // linearForms and rowExpressions rely on this order: variables, inputs, then time. Changing it
    // here means changing the index arithmetic there.
    mColumns = mVariables.vars();
    std::ranges::copy(mInputs.vars(), std::back_inserter(mColumns));
    mColumns.emplace_back(Time());
}

AffineParts LinearNetwork::splitDots(OptionalExpressions const& expressions)
{
    // Anything free of Dots, also through intermediates, may be a coefficient here.
    return affineSplit(expressions, mSystem.observables(), mValues, free_of(only(Kind::Dot), mValues), is_dot,
                       mTypes.subsystemSymbolTypeFcn(), mTypes.provider());
}

AffineParts LinearNetwork::splitLinear(OptionalExpressions const& expressions, Variability coefficients)
{
    ExpressionVariability const variabilities = system_variabilities(mValues);
    // The comparison needs the variabilities to be ordered from least to most variable. They are
    // set up on each call, from the values as they then stand.
    auto const isCoefficient = [&](Expression const& e) { return variabilities(e) <= coefficients; };
    auto const isVariableReference = [&](Expression const& e) {
        return e.asPath() ? mValues.at(e.path()).is<Continuous, Input>()
                          : e.is(only(Kind::SubsystemReference, Kind::Time));
    };
    return affineSplit(expressions, mSystem.observables(), mValues, isCoefficient, isVariableReference,
                       mTypes.subsystemSymbolTypeFcn(), mTypes.provider());
}

Linearizer LinearNetwork::linearizer(std::string_view base) const
{
    return Linearizer(mSystem, mValues, base, {mColumns}, mTypes);
}

SparseMatrix LinearNetwork::linearForms(Linearizer const& linear, JacobianBuilder const& rows) const
{
    // The constant has no entry in mColumns, so it is evaluated apart and appended as the last
    // column.
    SparseMatrix coefficients = rows.evaluate(linear.evaluator(), mColumns);
    return horzcat(std::move(coefficients), rows.evaluateConstant(linear.evaluator()));
}

Expressions LinearNetwork::rowExpressions(SparseMatrix const& forms, std::size_t count) const
{
    // Columns are counted in scalars, not in values. With 3 variable scalars and 2 input scalars,
    // columns 0 to 2 are variables, 3 and 4 inputs, 5 is time and 6 the constant.
    std::size_t const firstInput = mVariables.scalarCount();
    std::size_t const time = firstInput + mInputs.scalarCount();
    OptionalExpressions rows(count);
    addMatrixTerms(rows, forms.section(0, count, 0, time + 1),
                   [&](std::size_t j) -> std::optional<Expression> {
                       return j < firstInput ? mVariables.element(j)
                              : j < time     ? mInputs.element(j - firstInput)
                                             : Time();
                   });
    addConstantTerms(rows, forms.section(0, count, time + 1, time + 2));

    Expressions expressions;
    // A row that received no term has no expression, and value() throws for it.
    for (auto const& row : rows)
        expressions.push_back(row.value());
    return expressions;
}

bool is_branch_observable(ObservableMap::value_type const& observable)
{
    return observable.second.flags().has(ObservableFlags::Branch);
}

SparseMatrix observableRows(LinearNetwork& network, Vars const& candidates, SparseMatrix const& jacobian,
                            unit_manager::Context const& units)
{
    // The split comes before the linearizer below, which has to know the pieces it makes. A
    // remainder means that an observable is not linear with constant coefficients.
    OptionalExpressions const observables = branch_observables_in_si(network.system(), units);
    auto const [offsets, linearParts, remainders] = network.splitLinear(observables);
    if (std::ranges::any_of(remainders, &std::optional<Expression>::has_value))
        throw Regularization::NonlinearBranchObservable();

    Linearizer const linear = network.linearizer("reduced");
    JacobianBuilder rows = linear.builder();
    // An observable without a linear part still gets a row, of zeros in its own type, so that rows
    // and observables stay aligned.
    for (std::size_t i = 0; i < observables.size(); ++i)
        rows.row(linearParts[i] ? *linearParts[i] : zero_of(linear.types()(*observables[i])), offsets[i]);

    // How each observable moves along each direction comes first. The other order of the products starts
    // with the normal matrix of the observables, which one long sum among them makes dense.
    SparseMatrix const movements = rows.evaluate(linear.evaluator(), candidates) * jacobian.depcols();
    // The sum of squares is least where its derivative along each direction is zero, which is the
    // movements times the observables. For observables z and z - a and the direction z, the
    // movements are 1 and 1, and the form is 2z - a, zero at z = a/2.
    SparseMatrix const forms = movements.transpose() * network.linearForms(linear, rows);
    // A direction that moves no observable gives a row of zeros, which would state nothing, so it
    // is left out.
    return forms.submatrix(forms.nonzeroRows(), std::nullopt);
}

} // namespace mf::core::zero_crossings
