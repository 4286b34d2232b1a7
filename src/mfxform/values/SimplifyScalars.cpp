/*
 * Turns arrays of one element into scalars while the expressions around them keep their types. The
 * values are made scalar first, and each use of such a value is then wrapped in a ToArray. After
 * that the other parts of the system are rewritten in the same way, with element zero taken of
 * each whole expression that is a single-element array, and constant indices are lowered
 * everywhere. Wrapping relies on the types from before the change, lowering on types computed from
 * the new values, so the two steps cannot trade places.
 */
#include "mfxform/values/SimplifyScalars.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/LowerConstantScalarIndexing.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/values/ConstantElements.hpp"

namespace mf::core {
namespace {

std::optional<ElementType> single_element_base_type(Type const& type)
{
    // A scalar gives nothing here, so it is never indexed or wrapped; an array of dimensions 1 by
    // 1 gives its base type.
    return type.isArray() && type.numElements() == 1 ? std::optional(type.base()) : std::nullopt;
}

/// Each element of a tuple is indexed by itself, so that the tuple stays one.
Expression element_zero(Expression const& e)
{
    return pop_tags(e).is(Kind::Join) ? map_operands(e, &element_zero) : scalar_index_of(e, 0);
}

Function scalar_valued(Function const& function)
{
    Vector<Expression> partials;
    for (Expression const& partial : function.partialDerivatives())
        partials.push_back(element_zero(partial));
    return {function.ids(), element_zero(function.value()), std::move(partials)};
}

/// A value whose type is an array of one element of the type `base`, as a scalar.
Value scalarized(Value const& value, ElementType base)
{
    if (auto const* constant = value.getIf<ConstantValue>())
        return ConstantValue(constant->value().element(0), constant->origin());
    if (auto const* parameter = value.getIf<Parameter>())
        return Parameter(Type::scalar(base), parameter->origin());
    if (auto const* input = value.getIf<Input>())
        return Input(Type::scalar(base), input->unit(), input->origin());
    // Only expr and hist are indexed; tau and taumax pass through, and the uses inside them are
    // left to the wrapping pass.
    if (auto const* delayed = value.getIf<Delayed>())
        return Delayed(element_zero(delayed->expr()), delayed->tau(), element_zero(delayed->hist()),
                       delayed->taumax(), delayed->origin());

    Value const indexed = mapValue(value, &element_zero);
    if (auto const* continuous = indexed.getIf<Continuous>())
        return continuous->withInfo(std::nullopt);
    if (auto const* discrete = indexed.getIf<Discrete>())
        return discrete->withInfo(std::nullopt);
    return indexed;
}

// The result is a halfway state: the definitions are already indexed, but still use other values
// as if those were arrays. The wrapper has to run over them before their types are computed again.
ValueMap scalarize_single_element_values(ValueMap const& values, ExpressionType const& oldTypes)
{
    return transformValues(values, [&](ValuePath const& path, Value const& value) {
        auto const base = single_element_base_type(oldTypes(path));
        return base ? scalarized(value, *base) : value;
    });
}

/// Takes expressions over the old values to expressions over the scalarised ones.
class ReferenceWrapper {
public:
    explicit ReferenceWrapper(ExpressionType const& oldTypes) : mOldTypes(oldTypes) {}

    /// Keeps the type: each use of a value that became scalar is made an array again.
    Expression operator()(Expression const& e) { return mWrap(e); }

    /// Likewise, but an array of one element becomes that element.
    Expression scalarIfSingle(Expression const& e) { return mWrap(isSingleElement(e) ? element_zero(e) : e); }

private:
    bool isSingleElement(Expression const& e) const
    {
        // The old types describe expressions as they were, so this must be asked before an
        // expression is rewritten, not after.
        return single_element_base_type(mOldTypes(e)).has_value();
    }

    Expression wrapUse(Expression const& use)
    {
        if (use.is(Kind::TransferFunction))
            return wrapTransferFunction(use.get<TransferFunction>());
        // With a value a of one element, sin(a) becomes sin(ToArray(a)) and is still an array, so
        // nothing around the use has to change.
        return isSingleElement(use) ? ToArray(use) : use;
    }

    Expression wrapTransferFunction(TransferFunction const& node)
    {
        // A tau in which no use is rewritten stays the same node, even if it is an array of one
        // element. Once something in it changes, it is also reduced to a scalar where it has a
        // single element.
        bool const tauChanges = !mWrap(node.tau()).isSameNode(node.tau());
        Expression const tau = tauChanges ? scalarIfSingle(node.tau()) : node.tau();
        if (!isSingleElement(node.id()))
            return operands(node, {tau});
        // The node now refers to a scalar value, so both functions must yield scalars as well, and
        // the ToArray restores the type that the surroundings expect.
        return ToArray(
            TransferFunction(node.id(), scalar_valued(node.real()), scalar_valued(node.imag()), tau));
    }

    ExpressionType const& mOldTypes;
    // The lambda holds this object's address, so the rewriter must not be used after the wrapper
    // is gone.
    Rewriter mWrap{valueUses, [this](Expression const& use, Rewriter&) { return wrapUse(use); }};
};

/// The classes are transformed too, so their values of one element are scalars from now on.
SubsystemTypes scalarized_subsystem_types(ExpressionType const& oldTypes)
{
    // The types are captured by copy, so the returned function does not refer to the caller's
    // object.
    return [oldTypes](SubsystemValuePath const& path) {
        Type const type = oldTypes(path);
        auto const base = single_element_base_type(type);
        return base ? Type::scalar(*base) : type;
    };
}

} // namespace

SystemBundle SimplifyScalars::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"SimplifyScalars"}, mProvider,
        [&](System const& system, ExpressionType const& types) { return systemXform(system, types); });
}

System SimplifyScalars::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System SimplifyScalars::systemXform(System const& system, ExpressionType const& types) const
{
    ReferenceWrapper wrap(types);
    ValueMap const values = mapValues(scalarize_single_element_values(system.values(), types), wrap);

    // The elements of constants are looked up in the scalarised values through a reference, so
    // values must outlive lower.
    LowerConstantScalarIndexing const lower(
        system_types(values, scalarized_subsystem_types(types), mProvider),
        std::bind_front(resolve_constant_value_elements, std::cref(values)));
    auto const simplify = [&](Expression const& e) { return lower(wrap.scalarIfSingle(e)); };
    // The values were wrapped above and are only lowered here; wrapping them again would put a
    // second ToArray around each scalarised use.
    return mapSystem(system, simplify, all_but(Parts::Values)).withValues(mapValues(values, lower));
}

} // namespace mf::core
