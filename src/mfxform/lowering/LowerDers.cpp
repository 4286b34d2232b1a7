/*
 * Rewrites time derivatives as Dots in two passes and then checks the result. The first pass
 * lowers each Der and expands the Dots of intermediates; the second puts a new variable in the
 * place of each input under a Dot. The order matters, because the Dot of an input may first appear
 * when a Der is lowered or an intermediate expanded. The mass matrix check comes last, so it also
 * sees the equations of the new variables.
 */
#include "mfxform/lowering/LowerDers.hpp"

#include "mfxform/checks/CheckMassMatrix.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/IntermediateDots.hpp"
#include "mfxform/frame/NewVariables.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core {
namespace {

System lower_to_dots(System const& system, ExpressionType const& types)
{
    constexpr Parts withDers =
        Parts::Values | Parts::Equations | Parts::ConstraintEquations | Parts::InitialEquations;
    LowerTimeDerivative const lower(types, system_variabilities(system));
    System const dotted = mapSystem(system, lower, withDers);
    // Built from the dotted system, so that the definitions it goes through have their Ders
    // lowered already.
    ExpandIntermediateDots expandIntermediateDots(dotted, lower);
    return mapSystem(dotted, expandIntermediateDots, withDers);
}

Continuous variable_for_input(ValuePath const& path, Value const& input)
{
    return Continuous(Priority::None, make_constant(input.get<Input>().type()), defaultAbstol, {}, {}, {},
                      make_transforminfo(TransformType::LowerDers, path, input));
}

System replace_dots_of_inputs(System const& system)
{
    auto factory = SecondaryVariableFactory::build(system, "input_derivative");
    qvf::SequenceMap<ValuePath, ValuePath> variableOf;
    Rewriter makeInputDerivative(Kind::Dot, [&](Expression const& e, Rewriter&) -> Expression {
        Dot const dot = e.get<Dot>();
        ValuePath const* path = dot.id().asLocal();
        Value const* value = path ? system.values().find(*path) : nullptr;
        // A Dot of a subsystem's value has no local path; it stays as it is, like the Dot of a
        // local value that is no input.
        if (!value || !value->is<Input>())
            return e;
        // All Dots of one input share a variable, whatever their level: dot(u) and dot(u, 2)
        // become dot(d) and dot(d, 2).
        if (!variableOf.contains(*path))
            variableOf.insert(*path, factory(variable_for_input(*path, *value)));
        return Dot(variableOf.at(*path), dot.level());
    });
    System const mapped = mapSystem(system, makeInputDerivative);
    // The map is filled while mapSystem runs, so this test has to come after it.
    if (variableOf.empty())
        return system;

    ValueMap values = factory.values();
    values.append(mapped.values());
    Vector<Equation> equations = mapped.equations();
    for (auto const& [input, variable] : variableOf)
        equations.emplace_back(Expression(variable) - input);
    return mapped.withValues(std::move(values)).withEquations(std::move(equations));
}

} // namespace

SystemBundle LowerDers::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"LowerDers", {"CheckBasic"}}, mProvider,
                            std::bind_front(&LowerDers::transformSystem, this));
}

System LowerDers::operator()(System const& system) const
{
    return transformSystem(system, system_types(system, mProvider));
}

System LowerDers::transformSystem(System const& system, ExpressionType const& types) const
{
    System const lowered = replace_dots_of_inputs(lower_to_dots(system, types));
    CheckMassMatrix{types.subsystemSymbolTypeFcn(), mProvider}(lowered);
    return lowered;
}

} // namespace mf::core
