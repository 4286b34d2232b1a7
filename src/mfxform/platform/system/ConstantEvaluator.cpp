/*
 * Builds an evaluator by installing its hooks one after the other over a lookup of a system's
 * values. The order matters: a copy of the evaluator is taken on the way and answers derived
 * parameters in the final slot 0, so what is installed before the copy reaches it and what comes
 * later does not.
 */
#include "mfxform/platform/system/ConstantEvaluator.hpp"

#include "mfxform/platform/lang/ResolverEvalFcn.hpp"
#include "mfxform/platform/system/Diagnostics.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

namespace mf::core {

ExpressionEvaluator constant_evaluator(ValueLookup const& values, Notes const& notes,
                                       WarningFcn const& warning, Provider const& provider)
{
    auto const definition = [values](ValuePath const& path) -> std::optional<Expression> {
        Value const* value = values.find(path);
        if (value && value->is<Intermediate, DerivedParameter>())
            return *value->definition();
        return std::nullopt;
    };
    SymbolFcn const constants = [values](ValuePath const& path) {
        auto const* constant = values.findAs<ConstantValue>(path);
        return constant ? std::optional(constant->value()) : std::nullopt;
    };

    ExpressionEvaluator evaluator;
    evaluator.symbolFcn(constants, 0);
    evaluator.recursiveSymbolFcn([definition](ValuePath const& path, ExpressionEvaluator const& self) {
        std::optional<Expression> const e = definition(path);
        return e ? self.ifKnown(*e) : std::nullopt;
    });
    evaluator.tupleFcn(definition);
    evaluator.functionFcn(lang::core::ResolverEvalFcn(provider));
    evaluator.expressionType(system_types(values, provider));
    evaluator.noteMapper(mapper_from(notes));
    evaluator.warningFcn(warning);

    // `fromConstants` copies the evaluator here, with only `constants` in slot 0 and before
    // implicit asserts are turned on, so it evaluates a derived parameter without them.
    SymbolFcn const derivedParameters = [values, fromConstants = evaluator](ValuePath const& path) {
        return values.findAs<DerivedParameter>(path) ? fromConstants.ifKnown(path) : std::nullopt;
    };
    // Replaces the function that slot 0 got above; the copy inside `derivedParameters` keeps the
    // earlier one.
    evaluator.symbolFcn(constants | derivedParameters, 0);
    evaluator.implicitAssertsOn(provider);
    return evaluator;
}

ExpressionEvaluator constant_evaluator(System const& system, Provider const& provider)
{
    return constant_evaluator(system, system.notes(), defaultWarningHandleFcn(), provider);
}

} // namespace mf::core
