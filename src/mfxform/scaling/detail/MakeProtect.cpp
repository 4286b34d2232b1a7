/*
 * Builds a Protect with a single hook, which returns paths of other kinds unchanged and throws for
 * a path that has no value.
 */
#include "mfxform/scaling/detail/MakeProtect.hpp"

#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/scaling/RecursiveEvaluator.hpp"

namespace mf::core {

Protect makeProtect(ValueLookup values, ExpressionType types, SecondaryVariableFactory& factory)
{
    Protect protect;
    protect.idProtect([values = std::move(values), types = std::move(types),
                       &factory](ValuePath const& path, Protect const& self) -> Expression {
        Value const* value = values.find(path);
        if (!value)
            throw UndefinedValue(path);
        if (!value->is<Mode, Delayed, DiscreteExplicit, Cache, Intermediate>())
            return path;
        // The definition is protected before the factory is called, so the intermediates it needs
        // are made first.
        return factory(Intermediate(self(*definition_at_start(path, *value, types))));
    });
    return protect;
}

} // namespace mf::core
