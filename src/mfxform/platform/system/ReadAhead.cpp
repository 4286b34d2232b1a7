#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core::detail {

void NodeFetcher::add(ValueMap::value_type const& entry)
{
    if (entry.second.contains(mWanted))
        for_each_expression(entry.second, [&](Expression const& e) { push(e); });
}

void NodeFetcher::add(ObservableMap::value_type const& entry)
{
    if (!entry.second.contains(mWanted))
        return;
    push(entry.second.expression());
    push(entry.second.initial_value());
}

void NodeFetcher::add(Event const& tree)
{
    // The events below the first have bodies of their own, which this waits for; most trees are small.
    // A predicate's own kinds would be read from its node, which the walk reads anyway.
    for (Event const& event : tree) {
        push(event.predicate());
        for (Equation const& equation : event.equations())
            add(equation);
    }
}

std::size_t NodeFetcher::walk()
{
    // The references gather at the front of the queue, where there is room again.
    std::size_t references = 0;
    for (std::size_t next = 0; next < mSize; ++next) {
        Expression const& e = *mQueue[next];
        mQueue[references] = &e;
        references += e.id() == Kind::Reference;
        if (e.contains(mWanted))
            for (Expression const& operand : e.operands().first(std::min(e.operands().size(), capacity)))
                push(operand);
    }
    return references;
}

void NodeFetcher::fetchDying(std::span<Equation const> equations)
{
    for (Equation const& equation : equations)
        push(equation.expression());
    for (std::size_t next = 0; next < mSize; ++next)
        if (Expression const& e = *mQueue[next]; !e.isShared())
            for (Expression const& operand : e.operands())
                push(operand);
}

std::size_t NodeFetcher::walkDefinitions(ValueMap const& values, std::size_t references)
{
    Value const* intermediates[capacity];
    std::size_t found = 0;
    for (Expression const* reference : std::span(mQueue, references)) {
        Value const* value = values.find(reference->path());
        __builtin_prefetch(value);
        if (value && value->is<Intermediate>() && value->contains(mWanted)) {
            value->prefetch();
            intermediates[found++] = value;
        }
    }
    mSize = 0;
    for (Value const* intermediate : std::span(intermediates, found))
        push(intermediate->get<Intermediate>().expression());
    return walk();
}

void NodeFetcher::fetch(ValueMap const* values, bool intoDefinitions)
{
    std::size_t references = walk();
    if (!values)
        return;
    // Whoever types or analyses a reference to an intermediate goes on into its definition, so the
    // definitions come next, and then the entries of the values that they name.
    if (intoDefinitions)
        references = walkDefinitions(*values, references);
    for (Expression const* reference : std::span(mQueue, references))
        __builtin_prefetch(values->find(reference->path()));
}

} // namespace mf::core::detail

void qvf::FreeingAhead<mf::core::Equation>::ahead(std::span<mf::core::Equation const> equations,
                                                  std::size_t position)
{
    using mf::core::detail::NodeFetcher;
    constexpr std::size_t batch = NodeFetcher::recordsAtOnce;
    if (position % batch != batch - 1 && position + 1 != equations.size())
        return;
    std::size_t const first = position - position % batch;
    NodeFetcher(mf::core::anyKind).fetchDying(equations.subspan(first, position + 1 - first));
}
