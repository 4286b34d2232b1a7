#include "mfxform/zero_crossings/Discontinuity.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/OrderPrefix.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/foundation/StackGuard.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/values/RemoveUnusedValues.hpp"
#include "mfxform/values/SortValues.hpp"
#include "mfxform/zero_crossings/detail/ExpressionVisitor.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>

namespace mf::core {
namespace {

/// Touches no value but the caches: a copy of each would reach into its memory.
ValueMap rewrite_caches(ValueMap const& values, Mapping rewrite)
{
    ValueMap result = values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        Value const& value = values.nth(i).second;
        if (value.is<Discrete>())
            foundation::core::diag::terminate("found Discrete value in Discontinuity", "Discontinuity");
        if (value.is<Cache>())
            result.replaceAt(i, Cache(rewrite(*value.definition())));
    }
    return result;
}

/// Every observable's expression gets an origin, whether it is rewritten or not.
ObservableMap rewrite_observables(ObservableMap observables, Mapping rewrite)
{
    for (std::size_t i = 0; i < observables.size(); ++i) {
        // Only the top of each expression is read, unless it is rewritten.
        fetch_ahead(observables, i, 16, [](auto const& entry) { entry.second.expression().prefetch(); });
        Observable const& observable = observables.nth(i).second;
        Expression const& original = observable.expression();
        bool const hasOrigin = top_origin(original).has_value();
        bool const isRewritten = observable.flags().has(ObservableFlags::ZeroCrossings);
        if (hasOrigin && !isRewritten)
            continue;
        Expression e = hasOrigin ? original : with_origin(original, observable.origin());
        if (isRewritten)
            e = rewrite(e);
        if (!e.isSameNode(original))
            observables.replaceAt(i, observable.withExpression(e));
    }
    return observables;
}

Vector<Assert> rewrite_asserts(Vector<Assert> const& asserts, Mapping rewrite)
{
    Vector<Assert> result;
    for (Assert const& check : asserts) {
        bool const stopsTheRun =
            check.type() == AssertType::Error && !hasFlag(check.flags(), MFFlagStrings::initialFlag());
        result.push_back(stopsTheRun ? check.withPred(rewrite(check.pred())) : check);
    }
    return result;
}

/// Ranks expressions in the order of their operator<=>, each distinct node once and after its operands.
/// Two expressions compared from the top cost as much as they have in common, so sorting crossings of
/// which each holds the one before (abs and max nested deep) would be quadratic. Ranked, a node compares
/// by its head and the ranks of its operands alone.
class StructuralRanks {
public:
    StructuralRanks()
    {
        if (std::is_gt(mLow <=> mHigh))
            std::swap(mLow, mHigh);
    }

    /// The class of structurally equal expressions that `e` belongs to.
    std::size_t add(Expression const& e) { return classOf(e); }

    /// Its place among all classes so far. A later add may change it, but not the order.
    std::uint64_t label(std::size_t ofClass) const { return mClasses[ofClass].label; }

private:
    struct Class {
        Expression low;  ///< the head over operands that all are mLow
        Expression high; ///< the same over mHigh
        std::vector<std::size_t> operands;
        std::uint64_t label = 0;
    };

    struct ByStructure {
        StructuralRanks const* ranks;
        bool operator()(std::size_t a, std::size_t b) const { return std::is_lt(ranks->compare(a, b)); }
    };

    /// Appends are spaced this far apart, so that a run of them seldom needs a relabelling.
    static constexpr std::uint64_t spacing = std::uint64_t(1) << 32;

    std::size_t classOf(Expression const& e)
    {
        if (auto const known = mClassOfNode.find(e); known != mClassOfNode.end())
            return known->second;
        return qvf::with_stack_room([&] {
            Class candidate{e, e, {}};
            for (Expression const& operand : e.operands())
                candidate.operands.push_back(classOf(operand));
            if (!candidate.operands.empty()) {
                candidate.low = operands(e, Expressions(candidate.operands.size(), mLow));
                candidate.high = operands(e, Expressions(candidate.operands.size(), mHigh));
            }
            mClasses.push_back(std::move(candidate));
            auto const [place, isNew] = mOrder.insert(mClasses.size() - 1);
            if (isNew)
                label(place);
            else
                mClasses.pop_back();
            mClassOfNode.emplace(e, *place);
            return *place;
        });
    }

    /// Heads compare as the nodes would over equal operands; then the operands, then their number.
    std::weak_ordering compare(std::size_t first, std::size_t second) const
    {
        Class const& a = mClasses[first];
        Class const& b = mClasses[second];
        std::size_t const na = a.operands.size();
        std::size_t const nb = b.operands.size();
        if (na == nb || na == 0 || nb == 0) {
            if (auto const order = a.low <=> b.low; std::is_neq(order) || na != nb)
                return order;
        } else if (auto const order = a.low <=> b.high; order == (a.high <=> b.low)) {
            // Equal heads would have put low before high both times.
            return order;
        }
        for (std::size_t k = 0; k < std::min(na, nb); ++k)
            if (std::uint64_t const x = mClasses[a.operands[k]].label, y = mClasses[b.operands[k]].label;
                x != y)
                return x <=> y;
        return na <=> nb;
    }

    /// A label between those of the neighbours, or all of them afresh where there is no room.
    void label(std::set<std::size_t, ByStructure>::iterator place)
    {
        std::optional<std::uint64_t> const before =
            place == mOrder.begin() ? std::nullopt : std::optional(mClasses[*std::prev(place)].label);
        std::optional<std::uint64_t> const after = std::next(place) == mOrder.end()
                                                       ? std::nullopt
                                                       : std::optional(mClasses[*std::next(place)].label);
        std::uint64_t const low = before.value_or(0);
        std::uint64_t const high = after.value_or(std::numeric_limits<std::uint64_t>::max());
        std::uint64_t chosen = low + (high - low) / 2;
        if (before && !after && high - low > spacing)
            chosen = low + spacing;
        else if (after && !before && high > spacing)
            chosen = high - spacing;
        if ((before && chosen == low) || (after && chosen == high)) {
            std::uint64_t const step = std::numeric_limits<std::uint64_t>::max() / (mOrder.size() + 1);
            std::uint64_t next = 0;
            for (std::size_t const c : mOrder)
                mClasses[c].label = next += step;
            return;
        }
        mClasses[*place].label = chosen;
    }

    Expression mLow = 0.0;
    Expression mHigh = 1.0;
    std::vector<Class> mClasses;
    std::set<std::size_t, ByStructure> mOrder{ByStructure{this}};
    NodeMap<std::size_t> mClassOfNode;
};

/// An expression in a sort key, with its label if it is large and the start of its order key. Where
/// either is small, comparing them directly ends within the smaller, and the keys, which lie together,
/// spare most of those walks through scattered nodes; all ways give the order of operator<=>.
struct RankedExpression {
    Expression const& e;
    std::uint64_t label;
    OrderPrefix const& prefix;

    friend std::weak_ordering operator<=>(RankedExpression const& a, RankedExpression const& b)
    {
        if (!a.e.isSmall() && !b.e.isSmall())
            return a.label <=> b.label;
        if (auto const order = a.prefix <=> b.prefix; std::is_neq(order))
            return order;
        return a.e <=> b.e;
    }

    // Without it the tuple would compare twice by operator<.
    [[maybe_unused]] friend bool operator==(RankedExpression const& a, RankedExpression const& b)
    {
        return std::is_eq(a <=> b);
    }
};

Vector<Zc> sorted(std::vector<Zc> zcs)
{
    // All are ranked before the sort, which so finds the labels settled and need not look them up.
    StructuralRanks ranks;
    std::vector<std::size_t> classes(zcs.size());
    for (std::size_t k = 0; k < zcs.size(); ++k)
        if (!zcs[k].expression().isSmall())
            classes[k] = ranks.add(zcs[k].expression());
    std::vector<std::uint64_t> labels(zcs.size());
    std::vector<OrderPrefix> prefixes(zcs.size());
    for (std::size_t k = 0; k < zcs.size(); ++k) {
        labels[k] = zcs[k].expression().isSmall() ? 0 : ranks.label(classes[k]);
        prefixes[k] = order_prefix(zcs[k].expression());
    }

    // Sorting the positions moves them exactly as sorting the crossings would.
    std::vector<std::size_t> order(zcs.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::sort(order, {}, [&](std::size_t k) {
        return std::tuple<OriginSet const&, ZcType::Type, RankedExpression>(
            zcs[k].origins(), zcs[k].type(), {zcs[k].expression(), labels[k], prefixes[k]});
    });
    std::vector<Zc> result;
    result.reserve(zcs.size());
    for (std::size_t const k : order)
        result.push_back(std::move(zcs[k]));
    return result;
}

} // namespace

SystemBundle Discontinuity::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    return transform_bundle(
        bundle, context, {"Discontinuity", {"LowerDers", "LowerAssertions", "IntegTransform", "LowerDelays"}},
        mProvider, std::bind_front(&Discontinuity::systemXform, this));
}

System Discontinuity::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System Discontinuity::systemXform(System const& system, ExpressionType const& types) const
{
    zero_crossings::ExpressionVisitor visitor(system, types, mIgnoreNoEvent);
    auto const unlessSkipped = [&](Expression const& e) {
        return mSkipAssertsAndObservables ? e : visitor(e);
    };

    ValueMap values = rewrite_caches(system.values(), visitor);
    System result = system.withObservables(rewrite_observables(system.observables(), unlessSkipped));
    result = mapSystem(result, visitor, Parts::Equations | Parts::ConstraintEquations);
    result = result.withAsserts(rewrite_asserts(system.asserts(), unlessSkipped));

    values.append(visitor.newValues());
    return RemoveUnusedValues{}(result.withValues(SortValues{}(values)).withZcs(sorted(visitor.zcs())));
}

} // namespace mf::core
