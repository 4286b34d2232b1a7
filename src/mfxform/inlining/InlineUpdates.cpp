/*
 * Lets values of one kind read each other's definitions instead of each other. `inline_updates`
 * first finds the values concerned in a forward pass, for what depends on the kind, and a backward
 * pass, for what a definition of the kind reads. It then rebuilds the map in order and puts each
 * definition concerned into a new intermediate. Each pass visits a value once, which is enough
 * only in dependency order.
 */
#include "mfxform/inlining/InlineUpdates.hpp"

#include "mfxform/frame/Redirection.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

namespace mf::core {
namespace {

/// The values of the kind, and the intermediates that read one through earlier intermediates.
HashSet<ValuePath> dependent_values(ValueMap const& values, ValueKind kind)
{
    HashSet<ValuePath> dependent;
    for (auto const& [path, value] : values)
        if (value.id() == kind)
            dependent.insert(path);

    for (auto const& [path, value] : values) {
        bool readsDependent = false;
        if (value.is<Intermediate>())
            for_each_node(*value.definition(), Kind::Reference,
                          [&](Expression const& e) { readsDependent |= dependent.count(e.path()) != 0; });
        if (readsDependent)
            dependent.insert(path);
    }
    return dependent;
}

/// Those of the dependent values that a definition of the kind reads, directly or through later ones.
HashSet<ValuePath> values_to_inline(ValueMap const& values, ValueKind kind)
{
    HashSet<ValuePath> const dependent = dependent_values(values, kind);
    HashSet<ValuePath> read;
    Walker collect(Kind::Reference, [&](Expression const& e, Walker&) {
        if (dependent.count(e.path()))
            read.insert(e.path());
    });
    // From the back, so that the readers of an intermediate have put it into `read` before its own
    // turn comes.
    for (std::size_t position = values.size(); position-- > 0;)
        if (auto const& [path, value] = values.nth(position); value.id() == kind || read.count(path))
            collect(*value.definition());
    return read;
}

template <class Updated>
System inline_updates(System const& system, std::string_view base)
{
    // With modes m = f and n = 2*i and an intermediate i = m + 1 between them, the set holds m and
    // i. The new u0 = f and u1 = u0 + 1 are made, m becomes u0, i stays m + 1 for its other
    // readers, and n becomes 2*u1.
    HashSet<ValuePath> const inlined = values_to_inline(system.values(), Updated::kind);
    auto factory = SecondaryVariableFactory::build(system, base);
    Redirection redirect;

    ValueMap values;
    for (auto const& entry : system.values()) {
        ValuePath const& path = entry.first;
        Value const& value = entry.second;
        if (!inlined.count(path)) {
            values.insert(path, value.is<Updated>() ? mapValue(value, redirect) : value);
            continue;
        }
        Value const update = Intermediate(redirect(*value.definition()));
        ValuePath const updatePath = factory(update);
        // The update goes in first, because a value of the kind reads it in the next line.
        values.insert(updatePath, update);
        values.insert(path, value.is<Updated>() ? Updated(updatePath) : value);
        redirect.add(path, updatePath);
    }
    return system.withValues(std::move(values));
}

} // namespace

System InlineUpdates::operator()(System const& system) const
{
    return inline_updates<DerivedParameter>(inline_updates<Mode>(system, "mode_update"), "parameter_update");
}

} // namespace mf::core
