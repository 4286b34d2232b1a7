/*
 * Rebuilds expressions, systems and bundles without their records of source positions. For a
 * system, a first pass drops the tags from the expressions, and the later steps take that untagged
 * copy and clear the fields that hold origins, record by record. A bundle goes class by class
 * through the same function for systems, and its top system comes last.
 */
#include "mfxform/frame/StripOrigins.hpp"

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {
namespace {

// Where a kind is rebuilt by its constructor, the origin is the argument left out. Whatever else
// is not handed over is lost too, so a field added to one of these kinds has to be added to its
// call here.
struct WithoutOrigin {
    Value operator()(ConstantValue const& value) const { return ConstantValue(value.value()); }
    Value operator()(Parameter const& value) const { return Parameter(value.type()); }
    Value operator()(Input const& value) const { return Input(value.type(), value.unit()); }
    Value operator()(Mode const& value) const { return Mode(value.expression()); }
    Value operator()(Delayed const& value) const
    {
        return Delayed(value.expr(), value.tau(), value.hist(), value.taumax());
    }
    Value operator()(SampleHit const& value) const { return value; }

    template <ValueKind K>
    Value operator()(DefinedValue<K> const& value) const
    {
        return DefinedValue<K>(value.expression());
    }

    template <class Self>
    Value operator()(VariableOf<Self> const& variable) const
    {
        // A variable has further fields, such as its initial value and range, so it is copied with
        // one field replaced and not rebuilt from parts.
        return variable.withOrigin({});
    }
};

} // namespace

Expression strip_origin_tags(Expression const& e)
{
    return strip_tags(e, TagKind::Origin);
}

Expression strip_origin_stack_tags(Expression const& e)
{
    return strip_tags(e, TagKind::OriginStack);
}

System strip_origins(System const& system)
{
    // One rewriter takes both kinds of tag, which spares a second pass over the system.
    Rewriter untag(only(TagKind::Origin, TagKind::OriginStack), drop_tag);
    System const untagged = mapSystem(system, untag);

    ObservableMap observables;
    for (auto const& [path, observable] : untagged.observables())
        observables.insert(path, observable.withOrigin({}).withDescription({}));
    InstanceMap instances;
    for (auto const& [id, instance] : untagged.subsystemInstances())
        instances.insert(id, instance.withOrigin({}));
    Vector<Zc> zcs;
    for (Zc const& zc : untagged.zcs())
        zcs.push_back(zc.withOrigins({}));

    return untagged
        .withValues(transformValues(
            untagged.values(),
            [](ValuePath const&, Value const& value) { return value.visit(WithoutOrigin{}); }))
        .withObservables(std::move(observables))
        .withSubsystemInstances(std::move(instances))
        .withZcs(std::move(zcs))
        .withOrigin({})
        .withNotes({});
}

SystemBundle strip_origins(SystemBundle const& bundle)
{
    ClassMap classes;
    for (auto const& [name, system] : bundle.subsystems())
        classes.insert(name, strip_origins(system));
    return SystemBundle(strip_origins(bundle.topSystem()), std::move(classes));
}

} // namespace mf::core
