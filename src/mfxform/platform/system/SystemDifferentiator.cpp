/*
 * Assembles a Differentiate for one system by giving it the functions that find, create, classify,
 * evaluate and type Intermediates, all of which read the same joined look-up.
 */
#include "mfxform/platform/system/SystemDifferentiator.hpp"

#include "mfxform/platform/system/ConstantEvaluator.hpp"

namespace mf::core {

Differentiate system_differentiator(ValueLookup const& values, SecondaryVariableFactory& factory,
                                    VarSet variables, Provider provider, SubsystemTypes subsystemTypes)
{
    // Joined with the factory, so that an Intermediate that differentiation has just made can be
    // looked up by its path like one of the system's own.
    ValueLookup const all = values.with(factory);
    // Whoever evaluates the model itself reports its warnings.
    auto const silent = [](qvf::MessageId const&, qvf::ustring const&) {};

    Differentiate differentiate;
    differentiate.intermediates({
        .definition =
            [all](ValuePath const& path) {
                // A path to another kind of value gives nullopt, which offers the chain rule no
                // expression to enter.
                auto const* intermediate = all.findAs<Intermediate>(path);
                return intermediate ? std::optional(intermediate->expression()) : std::nullopt;
            },
        .define = [&factory](Expression const& e) { return factory(Intermediate(e)); },
        .variabilities = system_variabilities(all),
        .constants = constant_evaluator(all, Notes(), silent, provider),
    });
    // The provider is moved only here, after the evaluator above has received it.
    differentiate.expressionType(system_types(all, std::move(subsystemTypes), std::move(provider)));
    differentiate.vars(std::move(variables));
    return differentiate;
}

} // namespace mf::core
