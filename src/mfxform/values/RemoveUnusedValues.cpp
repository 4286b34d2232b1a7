#include "mfxform/values/RemoveUnusedValues.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

#include <algorithm>

namespace mf::core {
namespace {

using Removable = ValueKinds<ConstantValue, DerivedParameter, Intermediate>;

/// The values that the expressions use, directly or through other values, marked by their positions: a
/// set of paths would hash each path again at every use.
class UsedPositions {
public:
    explicit UsedPositions(ValueMap const& values)
        : mValues(values), mUsed(values.size()), mUnused(values.size())
    {
    }

    void operator()(Expression const& e)
    {
        if (e.is(valueUses))
            if (GeneralValuePath const path = used_path(e); path.isLocal())
                if (auto const position = mValues.position(path.local()))
                    add(*position);
        if (e.operands().empty() || !e.contains(valueUses) || (e.isShared() && !mSearched.insert(e).second))
            return;
        qvf::with_stack_room([&] {
            for (Expression const& operand : e.operands())
                (*this)(operand);
        });
    }

    void add(std::size_t position)
    {
        if (!mUsed[position]) {
            mUsed[position] = true;
            --mUnused;
            if (position >= mSwept)
                mPending.push_back(position);
        }
    }

    /// Searches on through the expressions of each value found. Going down the map, it finds in one
    /// sweep all that a map in the order of its definitions uses; a use of a value further up waits
    /// on a stack. Once all are used, there is nothing more to find.
    void followAll()
    {
        while (mSwept > 0 && !all()) {
            read_ahead_backwards(mValues, mValues.nth(--mSwept), valueUses, &mValues);
            if (mUsed[mSwept])
                follow(mSwept);
            while (!mPending.empty()) {
                std::size_t const position = mPending.back();
                mPending.pop_back();
                follow(position);
            }
        }
    }

    bool operator[](std::size_t position) const { return mUsed[position]; }
    bool all() const { return mUnused == 0; }

private:
    void follow(std::size_t position)
    {
        if (Value const& value = mValues.nth(position).second; value.contains(valueUses))
            for_each_expression(value, *this);
    }

    ValueMap const& mValues;
    std::vector<bool> mUsed;
    std::size_t mUnused;
    std::size_t mSwept = mValues.size(); ///< the values from here on have been searched, or wait to be
    std::vector<std::size_t> mPending;
    NodeSet mSearched;
};

} // namespace

SystemBundle RemoveUnusedValues::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"RemoveUnusedValues"}, *this);
}

System RemoveUnusedValues::operator()(System const& system) const
{
    ValueMap const& values = system.values();
    if (!Removable::mayBeIn(values) ||
        std::ranges::none_of(values, Removable::of, &ValueMap::value_type::second))
        return system;

    UsedPositions used(values);
    for (std::size_t position = 0; position < values.size(); ++position)
        if (!Removable::of(values.nth(position).second))
            used.add(position);
    // Most systems use all their values, and the equations hold most uses: once those show that all
    // are used, the other parts need no walk.
    for_each_expression(system, used, Parts::Equations);
    if (!used.all())
        for_each_expression(system, used, all_but(Parts::Values | Parts::Equations));
    used.followAll();
    if (used.all())
        return system;

    // The values are read ahead, since copying one that is kept reads its count of owners.
    std::size_t position = 0;
    return system.withValues(values.filtered([&](ValuePath const&, Value const&) {
        fetch_ahead(values, position, 16, [](auto const& entry) { entry.second.prefetch(); });
        return used[position++];
    }));
}

} // namespace mf::core
