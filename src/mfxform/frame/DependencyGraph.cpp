#include "mfxform/frame/DependencyGraph.hpp"

#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {
namespace {

Expression const* defining_expression(Value const& value)
{
    if (Variable const* variable = value.asVariable())
        return &variable->initial_value();
    return value.is<Delayed>() ? &value.get<Delayed>().hist() : value.definition();
}

} // namespace

Digraph dependency_graph(ValueMap const& values)
{
    constexpr KindSet dependencies = only(Kind::Reference, Kind::Dot);
    Digraph graph(values.size());
    for (std::size_t position = 0; position < values.size(); ++position) {
        read_ahead(values, values.nth(position), dependencies, &values);
        Value const& value = values.nth(position).second;
        if (Expression const* definition =
                value.contains(dependencies) ? defining_expression(value) : nullptr)
            for_each_node(*definition, dependencies, [&](Expression const& use) {
                if (auto const found = values.position(used_path(use).local()))
                    graph[position].push_back(*found);
            });
    }
    return graph;
}

} // namespace mf::core
