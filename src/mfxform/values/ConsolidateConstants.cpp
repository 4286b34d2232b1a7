/*
 * Indexes the existing constant values by content, then rewrites the system so that array
 * constants become references to them, with new values made on the way.
 */
#include "mfxform/values/ConsolidateConstants.hpp"

#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

namespace mf::core {

System ConsolidateConstants::operator()(System const& system) const
{
    ValueMap values = system.values().filtered(
        [](ValuePath const&, Value const& value) { return value.is<ConstantValue>(); });
    HashMap<Constant, ValuePath> constantPaths;
    for (auto const& [path, value] : values)
        constantPaths.insert_or_assign(value.get<ConstantValue>().value(), path);

    auto factory = SecondaryVariableFactory::build(system, "nonscalar");
    Rewriter consolidate(Kind::Constant, [&](Expression const& e, Rewriter&) -> Expression {
        if (e.constant().numElements() == 1)
            return e;
        // A new entry starts with an empty path, which must be filled before it is returned.
        auto const [entry, isNew] = constantPaths.try_emplace(e.constant());
        if (isNew)
            entry.value() = factory(ConstantValue(e.constant()));
        return entry->second;
    });
    System const consolidated = mapSystem(system, consolidate, all_but(Parts::InstanceArguments));

    // The factory has all its new constants only after the mapping. They go in before the other
    // values, which keeps all constants in front.
    factory.incorporate(values);
    values.append(consolidated.values());
    return consolidated.withValues(std::move(values));
}

} // namespace mf::core
