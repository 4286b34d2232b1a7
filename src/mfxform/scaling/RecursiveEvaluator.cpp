/*
 * Builds an evaluator that gives numbers for expressions although no simulation has run. A path
 * with a definition at the start is evaluated through that definition, recursively, and a
 * continuous variable is then moved off its initial value. Paths without one are left to the known
 * constants, and after these to a filling that depends on the type alone.
 */
#include "mfxform/scaling/RecursiveEvaluator.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"

#include <cmath>

namespace mf::core {
namespace {

Expression moved(Expression const& initial, double p)
{
    // With p = 1, an initial value of 500 moves by max(1, 5) to 505, and one of 20 by max(1, 0.2)
    // to 21. With p = 0 the distance is 0.
    return initial + (p > 0 ? 1.0 : -1.0) * max(std::abs(p), abs(p / 100 * initial));
}

/// It keeps its answers, since an evaluator asks about the Dot of an array for each of its elements.
SymbolFcn filling(ExpressionType const& types, double p)
{
    return [types, p, answers = std::make_shared<DefinitionMemo<Constant>>()](ValuePath const& path) {
        return (*answers)(path, [&] {
            Type const type = types(path);
            return make_constant(type, type.base() == ElementType::Real ? p : 1);
        });
    };
}

} // namespace

std::optional<Expression> definition_at_start(ValuePath const& path, Value const& value,
                                              ExpressionType const& types)
{
    if (Variable const* variable = value.asVariable())
        return variable->initial_value();
    if (value.is<Mode, Cache, Intermediate>())
        return *value.definition();
    if (auto const* delayed = value.getIf<Delayed>()) {
        Type const type = types(path);
        // A history of one element serves the whole array: 2 for a Delayed of three elements
        // becomes three times 2.
        bool const isBroadcast = type.isArray() && types(delayed->hist()).numElements() == 1;
        return isBroadcast ? repeated(delayed->hist(), type.size()) : delayed->hist();
    }
    return std::nullopt;
}

ExpressionEvaluator recursive_evaluator(ValueLookup const& values, Notes const& notes,
                                        ExpressionType const& types, Provider const& provider, double p,
                                        ExpressionEvaluator::SubsystemSymbolFcn subsystemValues)
{
    ExpressionEvaluator evaluator = constant_evaluator(values, notes, defaultWarningHandleFcn(), provider);
    // Reads the evaluator's own function before the next line replaces it; the filling answers
    // only where that one does not.
    SymbolFcn const known = evaluator.symbolFcn(0) | filling(types, p);
    evaluator.symbolFcn(known, 0);
    evaluator.symbolFcn(known, 1);
    evaluator.subsystemSymbolFcn(std::move(subsystemValues), 0);
    evaluator.recursiveSymbolFcn(
        [values, types, p](ValuePath const& path,
                           ExpressionEvaluator const& self) -> std::optional<Constant> {
            Value const* value = values.find(path);
            std::optional<Expression> const start =
                value ? definition_at_start(path, *value, types) : std::nullopt;
            if (!start)
                return std::nullopt;
            // Not `ifKnown`: a definition that cannot be evaluated must fail, not be filled in.
            Constant const number = self(*start);
            // The initial value is already a number here, so it is evaluated once although `moved`
            // uses it twice.
            return value->is<Continuous>() ? self(moved(number, p)) : number;
        });
    evaluator.expressionType(types);
    evaluator.time(1.0);
    evaluator.startTime(0.0);
    evaluator.implicitAssertsOff();
    return evaluator;
}

} // namespace mf::core
