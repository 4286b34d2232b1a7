/*
 * Moves the differentiation of inputs onto new variables and adds an equation for each that sets
 * it equal to its input element. InputVariables rewrites Dots as they are met and records, per
 * input, the variables made and the highest order seen. The order of calls matters: the equations
 * are rewritten first, the order is checked, the constraint equations go through the same object,
 * and its values and ties are read last, when they cover both.
 */
#include "mfxform/index_reduction/detail/ExportPhases.hpp"

#include "mfxform/index_reduction/detail/Reports.hpp"
#include "mfxform/index_reduction/detail/ScalarView.hpp"
#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core::index_reduction {
namespace {

/// Makes a variable for each element of an input, when it first meets a Dot of that input.
class InputVariables {
public:
    explicit InputVariables(System const& system)
        : mValues(system.values()),
          mFactory(TracedSecondaryVariableFactory::build(system, "ir_input_derivative_"))
    {
    }

    // The lambda captures this, so the object must not be copied or moved: the copy's rewriter
    // would still fill the state of the original.
    Rewriter replaceDots = dot_rewriter([this](Dot const& dot) { return replace(dot); });

    /// Of the Dots of inputs met so far; 0 for none.
    std::size_t highestOrder() const { return mHighestOrder; }
    ValueMap const& values() const { return mFactory.values(); }

    Vector<Equation> ties() const
    {
        // Each tie is a residual, variable minus input element. An input u of three elements gives
        // three scalar ties, with i running from 0 to 2.
        Vector<Equation> ties;
        for (auto const& [input, variables] : mVariablesOf)
            for (std::size_t i = 0; i < variables.size(); ++i)
                ties.emplace_back(Expression(variables[i]) -
                                  (variables.size() == 1 ? input : scalar_index_of(input, i)));
        return ties;
    }

private:
    Expression replace(Dot const& dot)
    {
        ValuePath const& path = dot.id().local();
        auto const* input = mValues.at(path).getIf<Input>();
        if (!input)
            return dot;
        // Dots of other variables have returned by now, so a system that differentiates just its
        // states leaves this at 0.
        mHighestOrder = std::max(mHighestOrder, dot.level());

        Type const& type = input->type();
        std::vector<ValuePath>& variables = mVariablesOf[path];
        // The list is filled at the first Dot of an input and found full at later ones, so all
        // Dots of that input share the same variables.
        while (variables.size() < type.numElements())
            variables.push_back(mFactory(derived_variable(mValues, path)));

        // One scalar Dot per element, put back into the shape of the input so that the result fits
        // where the old Dot stood.
        Expressions dots;
        for (ValuePath const& variable : variables)
            dots.push_back(Dot(variable, dot.level()));
        return shaped_like(type, std::move(dots));
    }

    ValueMap mValues;
    TracedSecondaryVariableFactory mFactory;
    qvf::SequenceMap<ValuePath, std::vector<ValuePath>> mVariablesOf;
    std::size_t mHighestOrder = 0;
};

} // namespace

std::optional<System> tie_input_derivatives(System const& system, Provider const& provider,
                                            PathSet& inputDerivatives)
{
    InputVariables variables(system);
    Vector<Equation> const rewritten = mapEquations(system.equations(), variables.replaceDots);
    if (variables.highestOrder() == 0)
        return system;
    // A second derivative such as u'' ends the phase here, before the caller's inputDerivatives
    // has been touched.
    if (variables.highestOrder() > 1) {
        report("IndexReductionFailInputDerivatives");
        return std::nullopt;
    }
    // Before the ties are made: a constraint may differentiate an input that no equation does.
    auto const constraints = mapConstraintEquations(system.constraint_equations(), variables.replaceDots);

    ValueMap values = system.values();
    values.append(variables.values());
    for (auto const& [path, value] : variables.values())
        inputDerivatives.insert(path);

    // The view needs the extended values, because the rewritten equations already refer to the new
    // variables.
    ScalarView const view(values, provider);
    Vector<Equation> equations =
        mapEquations(rewritten, [&](Expression const& e) { return view.normalize(e); });
    equations.append(variables.ties());
    return system.withValues(values).withEquations(equations).withConstraintEquations(constraints);
}

} // namespace mf::core::index_reduction
