/*
 * Compares two systems at random points, for transforms that drop variables along with equations.
 * The first system is restated so that eliminated variables take their definitions from the
 * second, and both are then checked for form, types and counts, any failure ending the comparison.
 * Equation residuals are paired inside the `relate` callback given to sameResiduals, after it has
 * made the two points agree, while sameResiduals itself compares the other parts. Variables left
 * without a definition get values from alias equations, solved by a shortest-step projection.
 */
#include "support/Solutions.hpp"

#include "mfxform/platform/expr/ExtractAffineTerm.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/UsedValues.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/Text.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace support {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

constexpr double tolerance = 1e-8;

/// `before` in the unknowns of `after`: each eliminated variable is defined as `after` defines or
/// observes it. One that `after` says nothing of stays a variable.
System over_retained_variables(System const& before, System const& after)
{
    // Starting from all values of `before` keeps its own equations evaluable. If x was Continuous
    // and is now Intermediate(y), its record is overwritten; one that is Continuous in both stays
    // as it was.
    ValueMap values = before.values();
    for (auto const& [path, value] : after.values())
        if (!values.contains(path) || (values.at(path).is<Continuous>() && value.is<Intermediate>()))
            values.assign(path, value);
    // A variable gone from `after` may still be known through an observable that was just its
    // path, tags aside. The new expression of that observable then becomes its definition. Paths
    // that `after` still has as values were dealt with in the loop above.
    for (auto const& [name, observable] : before.observables()) {
        ValuePath const* observed = pop_tags(observable.expression()).asPath();
        if (observed && !after.values().contains(*observed) && after.observables().contains(name))
            values.assign(*observed, Intermediate(after.observables().at(name).expression()));
    }
    return before.withValues(values);
}

AssertionResult same_variable_types(System const& before, System const& restated, Provider const& provider)
{
    // Each system needs its own types, as the same path may be Continuous in one and Intermediate
    // in the other.
    ExpressionType const was = system_types(before, provider);
    ExpressionType const is = system_types(restated, provider);
    for (auto const& [path, value] : before.values())
        if (value.is<Continuous>() && was(path) != is(path))
            return AssertionFailure() << path << " was " << was(path) << ", and is " << is(path);
    return AssertionSuccess();
}

/// The equations that are affine, with constant coefficients, in no more than two variables.
Expressions alias_equations(System const& system, Provider const& provider)
{
    ValueLookup const values(system);
    ExpressionVariability const variability = system_variabilities(values);
    // The first predicate says what may be a coefficient, the second what may be a term. Whatever
    // fits neither ends up in the remainder, which disqualifies the equation below.
    ExtractAffineTerm const split(
        system_types(values, provider),
        [&](Expression const& e) { return variability(e) == Variability::Constant; },
        [&](Expression const& e) {
            return e.is(Kind::Time) || (e.asPath() && values.find(e.path())->is<Continuous, Input>());
        });
    auto const isVariable = [&](GeneralValuePath const& path) {
        return values.findAs<Continuous>(path.local()) != nullptr;
    };

    Expressions aliases;
    for (Equation const& equation : system.equations()) {
        Expression const& e = equation.expression();
        // Time and inputs are not counted: x - 2*y + time qualifies, while x - y - z has three
        // variables and does not.
        if (!split(e).remainder && std::ranges::count_if(UsedValues::topLevelValues(e), isVariable) <= 2)
            aliases.push_back(e);
    }
    return aliases;
}

using Numbers = std::vector<double>;

Numbers elements_of(Expressions const& expressions, Point const& at)
{
    // Rows are numbered by scalar across all the expressions: a vector of two elements and a
    // scalar give three numbers.
    Numbers numbers;
    for (Expression const& e : expressions) {
        Constant const value = at(e);
        for (std::size_t i = 0; i < value.numElements(); ++i)
            numbers.push_back(value.real(i));
    }
    return numbers;
}

double inner(Numbers const& a, Numbers const& b)
{
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

void add_multiple(Numbers& sum, double factor, Numbers const& term)
{
    for (std::size_t i = 0; i < sum.size(); ++i)
        sum[i] += factor * term[i];
}

/// Moves the variables by the shortest step that zeroes affine equations. A row that depends on
/// earlier ones is passed over.
void satisfy(Expressions const& equations, Expressions const& variables, Point& at)
{
    Numbers const residuals = elements_of(equations, at);
    // One gradient for each scalar row, with its entries in the order of the scalar elements of
    // `variables`, which is also the layout of `step`.
    std::vector<Numbers> gradients(residuals.size());
    for (Expression const& variable : variables) {
        for (std::size_t i = 0; i < at(variable).numElements(); ++i) {
            // A unit move gives the derivative exactly, rounding aside, because the equations are
            // affine. For curved ones the difference would depend on the length of the move.
            Numbers const moved = elements_of(equations, at.moved(variable, i, 1));
            for (std::size_t row = 0; row < moved.size(); ++row)
                gradients[row].push_back(moved[row] - residuals[row]);
        }
    }

    // Gram-Schmidt: a step along each new direction leaves the earlier rows as they are.
    Numbers step(elements_of(variables, at).size());
    std::vector<Numbers> directions;
    for (std::size_t row = 0; row < residuals.size(); ++row) {
        Numbers const& gradient = gradients[row];
        Numbers direction = gradient;
        for (Numbers const& earlier : directions)
            add_multiple(direction, -inner(direction, earlier) / inner(earlier, earlier), earlier);
        // What remains of a dependent gradient is close to zero, and dividing by it would blow up
        // the step. Written as a negation, the test passes over NaN as well.
        if (!(inner(direction, direction) > 1e-18))
            continue;
        // The numerator is the residual of this row after the steps so far. For x - y at x = 3 and
        // y = 1, the residual is 2 and the direction (1, -1), so the step is (-1, 1) and both end
        // at 2.
        add_multiple(step, -(residuals[row] + inner(gradient, step)) / inner(gradient, direction), direction);
        directions.push_back(std::move(direction));
    }

    // The iterator runs on from one variable to the next, so elements must be visited in the order
    // used for the gradients.
    auto next = step.begin();
    for (Expression const& variable : variables) {
        Constant const old = at(variable);
        at.set(variable, Array<double>(old.size(), [&](std::size_t i) { return old.real(i) + *next++; }));
    }
}

/// The variables of a system, but for those that `known` has too.
Expressions variables_of(System const& system, ValueMap const& known = {})
{
    Expressions variables;
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>() && !known.contains(path))
            variables.emplace_back(path);
    return variables;
}

// One scalar element of an equation; the equation is kept for its flags and for the report.
struct Row {
    Equation equation;
    double residual;
};

std::vector<Row> rows_at(Point const& at)
{
    std::vector<Row> rows;
    for (Equation const& equation : at.system().equations())
        for (double const residual : elements_of({equation.expression()}, at))
            rows.push_back({equation, residual});
    return rows;
}

bool agree(double a, double b)
{
    return nearlyEqual(Constant(a), Constant(b), tolerance);
}

AssertionResult kept_or_zero(Point const& before, Point const& after)
{
    std::vector<Row> unmatched = rows_at(before);
    for (Row const& kept : rows_at(after)) {
        // Equations may be rewritten or reordered, so a row is recognised by its residual and
        // flags alone.
        auto const match = std::ranges::find_if(unmatched, [&](Row const& row) {
            return agree(row.residual, kept.residual) && row.equation.flags() == kept.equation.flags();
        });
        if (match == unmatched.end())
            return AssertionFailure() << "the equation " << text(kept.equation) << " has the residual "
                                      << kept.residual << ", which none had before";
        // A row can be matched only once. With residuals 2 and 2 before and a single 2 after, one
        // stays behind and fails below.
        unmatched.erase(match);
    }
    for (Row const& dropped : unmatched)
        if (!agree(dropped.residual, 0))
            return AssertionFailure() << "the dropped equation " << text(dropped.equation)
                                      << " has the residual " << dropped.residual;
    return AssertionSuccess();
}

System with_initial_equations_of(System const& before, System const& after)
{
    auto const& all = after.initial_equations();
    // Equations appended at the end are cut off. If `after` has fewer than `before`, the minimum
    // keeps the range valid and the shortfall remains to be compared.
    std::size_t const count = std::min(all.size(), before.initial_equations().size());
    return after.withInitialEquations(std::vector(all.begin(), all.begin() + count));
}

AssertionResult compare(System const& before, System const& after, Provider const& provider)
{
    System const restated = over_retained_variables(before, after);
    for (System const* system : {&after, &restated})
        if (auto const formed = wellFormed(*system, provider); !formed)
            return formed;
    if (auto const typed = same_variable_types(before, restated, provider); !typed)
        return typed;
    // Sums avoid a subtraction of unsigned counts. Going from 3 equations in 3 unknowns to 2 in 2
    // gives 3 + 2 = 2 + 3.
    if (equation_count(before, provider) + unknown_count(after, provider) !=
        equation_count(after, provider) + unknown_count(before, provider))
        return AssertionFailure() << "equations minus unknowns has changed";

    // Keeps the first mismatch over all calls of `relate`, so it may be read only once
    // sameResiduals has returned.
    AssertionResult equations = AssertionSuccess();
    auto const relate = [&](Point& a, Point& b) {
        // As long as every variable of `before` still has a value in `after`, the points are left
        // unconfined.
        if (!variables_of(before, after.values()).empty()) {
            // `b` has to be settled first, since its variables are copied to `a`. After that only
            // the variables without a definition move, so the copied values stay equal in both
            // points.
            satisfy(alias_equations(after, provider), variables_of(after), b);
            for (Expression const& retained : variables_of(after))
                a.set(retained, b(retained));
            satisfy(alias_equations(before, provider), variables_of(restated, after.values()), a);
        }
        if (equations)
            equations = kept_or_zero(a, b);
    };
    // Equations are left out of the parts because kept_or_zero, unlike a pairing in order, allows
    // for dropped and moved rows.
    AssertionResult const others = sameResiduals(
        restated, with_initial_equations_of(before, after),
        {.parts = all_but(Parts::Equations), .relate = relate, .provider = provider, .tolerance = tolerance});
    return equations ? others : equations;
}

} // namespace

AssertionResult sameSolutions(System const& before, System const& after, Provider const& provider)
{
    AssertionResult result = compare(before, after, provider);
    return result ? result : result << "\nafter:\n" << text(after);
}

std::size_t equation_count(System const& system, Provider const& provider)
{
    ExpressionType const types = system_types(system, provider);
    std::size_t count = 0;
    // A vector equation of three elements counts as three.
    for (Equation const& equation : system.equations())
        count += types(equation.expression()).numElements();
    return count;
}

std::size_t unknown_count(System const& system, Provider const& provider)
{
    ExpressionType const types = system_types(system, provider);
    std::size_t count = 0;
    for (Expression const& variable : variables_of(system))
        count += types(variable).numElements();
    return count;
}

} // namespace support
