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

void NodeFetcher::fetch(ValueMap const* values)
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
    if (values)
        for (Expression const* reference : std::span(mQueue, references))
            __builtin_prefetch(values->find(reference->path()));
}

} // namespace mf::core::detail
