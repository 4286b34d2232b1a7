/*
 * Settles open priorities in two passes: the first collects the paths that stand under a Dot, the
 * second maps the values and chooses High or None for those still open. The set must be complete
 * before the mapping starts, as a value may be differentiated anywhere in the system. A system
 * with nothing open is returned before any expression is walked.
 */
#include "mfxform/values/ResolvePriority.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

#include <algorithm>

namespace mf::core {
namespace {

/// Most systems come with every priority settled. The map tells so by itself, and where it cannot, the
/// entries tell without their contents being read.
bool has_open_priorities(ValueMap const& values)
{
    return may_hold_open_priorities(values) &&
           std::ranges::any_of(values, &Value::hasOpenPriority, &ValueMap::value_type::second);
}

HashSet<ValuePath> differentiated_variables(System const& system)
{
    HashSet<ValuePath> paths;
    Walker collect(Kind::Dot, [&](Expression const& e, Walker&) { paths.insert(e.get<Dot>().id().local()); });
    for_each_expression(system, collect, Parts::Equations | Parts::ConstraintEquations);
    // An equation names an intermediate by its path, so the walk above does not meet a Dot inside
    // the definition. Every intermediate is searched, even one that no equation names.
    for (auto const& [path, value] : system.values())
        if (value.is<Intermediate>())
            collect(*value.definition());
    return paths;
}

Value with_priority(Value const& value, Priority::Type priority)
{
    // The branch is chosen at compile time for each kind of content; a kind without withPriority
    // leaves the value as it was.
    return value.visit([&](auto const& content) -> Value {
        if constexpr (requires { content.withPriority(priority); })
            return content.withPriority(priority);
        else
            return value;
    });
}

} // namespace

SystemBundle ResolvePriority::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"ResolvePriority"}, *this);
}

System ResolvePriority::operator()(System const& system) const
{
    if (!has_open_priorities(system.values()))
        return system;

    HashSet<ValuePath> const differentiated = differentiated_variables(system);
    ObservableMap observables = system.observables();
    ValueMap values = transformValues(system.values(), [&](ValuePath const& path, Value const& value) {
        if (!value.hasOpenPriority())
            return value;
        auto const priority =
            value.is<Continuous>() && differentiated.count(path) ? Priority::High : Priority::None;
        // Reached only for a value that was open, so an observable beside a settled value keeps
        // its priority, even an open one.
        if (Observable const* observable = observables.find(path);
            observable && observable->priority() == Priority::Unresolved)
            observables.assign(path, observable->withPriority(priority));
        return with_priority(value, priority);
    });
    return system.withValues(std::move(values)).withObservables(std::move(observables));
}

} // namespace mf::core
