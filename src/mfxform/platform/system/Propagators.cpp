#include "mfxform/platform/system/Propagators.hpp"

namespace mf::core {
namespace {

using Follow = FunctionRef<void(Expression const&)>;

UsedValues::Propagator propagator_by(void (*followFields)(Value const&, Follow), ValueLookup values)
{
    return [followFields, values = std::move(values)](UsedValues const& search, GeneralValuePath const& path,
                                                      UsedSet& used) {
        Value const* value = path.isLocal() ? values.find(path.local()) : nullptr;
        // Most values, as variables that start at a literal, name no other: the summary beside the
        // pointer tells so, without a miss on each field of each value that a search meets.
        if (value && value->contains(valueUses))
            followFields(*value, [&](Expression const& field) { search(field, used); });
    };
}

void follow_intermediate(Value const& value, Follow follow)
{
    if (value.is<Intermediate>())
        follow(*value.definition());
}

void follow_transient(Value const& value, Follow follow)
{
    if (value.is<Intermediate, Mode, Cache>())
        follow(*value.definition());
    else if (auto const* delayed = value.getIf<Delayed>())
        follow(delayed->expr());
}

} // namespace

UsedValues::Propagator all_propagator(ValueLookup values)
{
    return propagator_by(for_each_expression, std::move(values));
}

UsedValues::Propagator intermediate_propagator(ValueLookup values)
{
    return propagator_by(follow_intermediate, std::move(values));
}

UsedValues::Propagator transient_propagator(ValueLookup values)
{
    return propagator_by(follow_transient, std::move(values));
}

FindExpressions::Propagator find_expressions::intermediate_propagator(ValueLookup values)
{
    return [values = std::move(values)](ValuePath const& path) {
        auto const* intermediate = values.findAs<Intermediate>(path);
        return intermediate ? std::optional(intermediate->expression()) : std::nullopt;
    };
}

} // namespace mf::core
