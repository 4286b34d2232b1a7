/*
 * Sets up the services for numeric Jacobians over one value map. The differentiator makes its new
 * values in the factory, and the variability and evaluation services look values up in both the
 * map and that factory.
 */
#include "mfxform/frame/Linearizer.hpp"

#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/SystemDifferentiator.hpp"

namespace mf::core {
namespace {

VarSet united(std::initializer_list<std::span<Var const>> lists)
{
    VarSet all;
    for (std::span<Var const> const list : lists) {
        all.reserve(all.size() + list.size());
        for (Var const& var : list)
            all.insert(var);
    }
    return all;
}

} // namespace

// The order of the members matters: the factory is built from mValues, and the later services from
// both, so those two must be declared first.
Linearizer::Linearizer(System const& system, ValueMap values, std::string_view base,
                       std::initializer_list<std::span<Var const>> variables, ExpressionType const& types)
    : mValues(std::move(values)),
      mFactory(SecondaryVariableFactoryBuilder(base)(system.observables())(mValues)),
      mDifferentiate(system_differentiator(mValues, mFactory, united(variables), types.provider(),
                                           types.subsystemSymbolTypeFcn())),
      mVariabilities(system_variabilities(ValueLookup(mValues).with(mFactory))),
      mEvaluator(constant_evaluator(ValueLookup(mValues).with(mFactory), system.notes(),
                                    defaultWarningHandleFcn(), types.provider()))
{
}

math::core::SparseMatrix Linearizer::constantsOrOnes(JacobianBuilder const& rows, Vars const& variables) const
{
    // A block that is not constant becomes ones in the shape of its type: a derivative 3 stays 3,
    // while 2 * x gives 1.
    auto const numbers = [this](Expression const& block) {
        return mVariabilities(block) == Variability::Constant ? mEvaluator(block)
                                                              : make_constant(types()(block), 1);
    };
    return rows.evaluate(numbers, variables);
}

} // namespace mf::core
