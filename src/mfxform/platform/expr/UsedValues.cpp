#include "mfxform/platform/expr/UsedValues.hpp"

#include "mfxform/platform/expr/Nodes.hpp"

#include <memory>
#include <unordered_map>

namespace mf::core {
namespace {

/// A propagator that leaps over values that are not selected.
class Shortcuts {
public:
    Shortcuts(UsedValues::Propagator propagator, UsedValues::Selector selector)
        : mPropagator(std::move(propagator)), mSelector(std::move(selector))
    {
    }

    void operator()(UsedValues const& search, GeneralValuePath const& path, UsedSet& used)
    {
        if (mSelector(path))
            return mPropagator(search, path, used);
        for (GeneralValuePath const& stop : *stopsBehind(path))
            search.add(stop, used);
    }

private:
    using Stops = qvf::SequenceSet<GeneralValuePath>;

    /// Copying longer lists would be quadratic along a chain that gathers values.
    static constexpr std::size_t mostCopied = 16;

    /// Where a search has to go on from the value. Null while that is being found out, as on a cycle.
    Stops const* stopsBehind(GeneralValuePath const& path)
    {
        auto const [entry, isNew] = mStops.try_emplace(path);
        std::optional<Stops>& stops = entry->second;
        if (isNew)
            stops = qvf::with_stack_room([&] { return findStops(path); });
        return stops ? &*stops : nullptr;
    }

    Stops findStops(GeneralValuePath const& path)
    {
        UsedSet named;
        mPropagator(UsedValues(), path, named);
        Stops stops;
        for (GeneralValuePath const& next : named) {
            Stops const* behind = mSelector(next) ? nullptr : stopsBehind(next);
            if (!behind || behind->size() > mostCopied)
                stops.insert(next);
            else
                for (GeneralValuePath const& stop : *behind)
                    stops.insert(stop);
        }
        return stops;
    }

    UsedValues::Propagator mPropagator;
    UsedValues::Selector mSelector;
    std::unordered_map<GeneralValuePath, std::optional<Stops>, qvf::Hash> mStops; // its entries do not move
};

} // namespace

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

UsedValues UsedValues::withShortcuts() const
{
    auto const shortcuts = std::make_shared<Shortcuts>(mPropagator, mSelector);
    return UsedValues([shortcuts](UsedValues const& search, GeneralValuePath const& path,
                                  UsedSet& used) { (*shortcuts)(search, path, used); },
                      mSelector);
}

} // namespace mf::core
