#include "mfxform/platform/expr/UsedValues.hpp"

#include "mfxform/platform/expr/Nodes.hpp"

namespace mf::core {

// Not a Walker: here the record of what has been searched belongs to the set, not to the search.
void UsedValues::operator()(Expression const& e, UsedSet& used) const
{
    if (e.is(valueUses))
        add(used_path(e), used);
    if (e.operands().empty() || !e.contains(valueUses) || (e.isShared() && !used.mSearched.insert(e).second))
        return;
    qvf::with_stack_room([&] {
        for (Expression const& operand : e.operands())
            (*this)(operand, used);
    });
}

UsedSet UsedValues::operator()(Expression const& e) const
{
    UsedSet used;
    (*this)(e, used);
    return used;
}

void UsedValues::add(GeneralValuePath const& path, UsedSet& used) const
{
    bool const isNew =
        !mSelector || mSelector(path) ? used.mSelected.insert(path) : used.mRejected.insert(path).second;
    if (isNew && mPropagator)
        qvf::with_stack_room([&] { mPropagator(*this, path, used); });
}

} // namespace mf::core
