/*
 * Gives parameters without a note the origin of an expression that reads them. The operator first
 * collects these parameters, then goes through the system's values from last to first and walks
 * each reader that has an origin of its own. Loop and walk share `origin` and `unnoted`: the loop
 * sets the one before each walk, and the walk shrinks the other.
 */
#include "mfxform/inlining/AnnotateParameters.hpp"

#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {
namespace {

HashSet<ValuePath> unnoted_parameters(System const& system)
{
    HashSet<ValuePath> unnoted;
    for (auto const& [path, value] : system.values())
        if (auto const* parameter = value.getIf<Parameter>())
            if (!parameter->origin() || system.notes().note(parameter->origin()->object()).empty())
                unnoted.insert(path);
    return unnoted;
}

Expression const* annotating_expression(Value const& value)
{
    if (auto const* variable = value.getIf<Continuous>())
        return &variable->initial_value();
    return value.is<DerivedParameter>() ? value.definition() : nullptr;
}

} // namespace

System AnnotateParameters::operator()(System const& system) const
{
    HashSet<ValuePath> unnoted = unnoted_parameters(system);
    ValueMap values = system.values();
    OptionalOrigin origin;
    // `erase` succeeds once per parameter, so the first reader walked wins and those walked later
    // cannot overwrite it.
    Walker annotate(Kind::Reference, [&](Expression const& e, Walker&) {
        if (unnoted.erase(e.path()))
            values.assign(e.path(), Parameter(values.at(e.path()).get<Parameter>().type(), origin));
    });

    // From the back, since the last reader decides.
    for (std::size_t position = values.size(); position-- > 0 && !unnoted.empty();) {
        Expression const* reader = annotating_expression(system.values().nth(position).second);
        origin = reader ? reportable_origin(*reader) : std::nullopt;
        if (origin)
            annotate(*reader);
    }
    return system.withValues(std::move(values));
}

} // namespace mf::core
