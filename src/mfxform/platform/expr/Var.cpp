/*
 * Maps variables of differentiation to the expressions that denote them and back, and looks up
 * their types. The time is the Var without a value, and order 0 stands for a plain reference.
 */
#include "mfxform/platform/expr/Var.hpp"

namespace mf::core {

GeneralValuePathVar const& Var::variable() const
{
    if (!mVariable)
        throw qvf::BadGet("GeneralValuePathVar");
    return *mVariable;
}

Expression id(Var const& var)
{
    if (var.isTime())
        return Time();
    return var.order() == 0 ? Expression(var.path()) : Dot(var.path(), var.order());
}

Type type_of(Var const& var, ExpressionType const& types)
{
    if (var.isTime())
        return Type::scalar();
    // The order plays no part here: a Dot has the type of its value, whichever of the two sources
    // that type comes from.
    GeneralValuePath const& path = var.path();
    return path.isLocal() ? types(path.local()) : types.subsystemSymbolTypeFcn()(path.subsystem());
}

std::optional<Var> as_var(Expression const& e)
{
    switch (e.id()) {
    case Kind::Time: return Var(e.get<Time>());
    case Kind::Reference:
    case Kind::SubsystemReference: return Var(used_path(e));
    case Kind::Dot: return Var(used_path(e), e.get<Dot>().level());
    default: return std::nullopt;
    }
}

} // namespace mf::core
