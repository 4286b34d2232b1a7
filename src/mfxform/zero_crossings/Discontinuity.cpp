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
#include <set>

namespace mf::core {
namespace {

/// Touches no value but the caches: a copy of each would reach into its memory.
ValueMap rewrite_caches(ValueMap const& values, Mapping rewrite)
{
    if (!may_hold<Discrete, Cache>(values))
        return values;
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

/// Only the errors that stop a run are rewritten; the list is copied on the first that changes.
Vector<Assert> rewrite_asserts(Vector<Assert> const& asserts, Mapping rewrite)
{
    Vector<Assert> result = asserts;
    for (std::size_t i = 0; i < asserts.size(); ++i) {
        Assert const& check = asserts[i];
        if (check.type() != AssertType::Error || hasFlag(check.flags(), MFFlagStrings::initialFlag()))
            continue;
        if (Expression pred = rewrite(check.pred()); !pred.isSameNode(check.pred()))
            result.replace(i, check.withPred(std::move(pred)));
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

/// What the sort compares of a crossing, side by side: its origins, its type and its expression, with
/// the expression's label if it is large and the start of its order key.
struct SortKey {
    OriginSet const* origins;
    bool hasOrigins;
    ZcType::Type type;
    bool isSmall;
    std::uint64_t label;
    OrderPrefix prefix;
    Expression const* e;
    std::size_t position;

    /// Where either expression is small, comparing them directly ends within the smaller, and the order
    /// keys spare most of those walks through scattered nodes; all ways give the order of operator<=>.
    friend std::weak_ordering operator<=>(SortKey const& a, SortKey const& b)
    {
        if (a.hasOrigins || b.hasOrigins)
            if (auto const order = *a.origins <=> *b.origins; std::is_neq(order))
                return order;
        if (a.type != b.type)
            return a.type <=> b.type;
        if (!a.isSmall && !b.isSmall)
            return a.label <=> b.label;
        if (auto const order = a.prefix <=> b.prefix; std::is_neq(order))
            return order;
        return *a.e <=> *b.e;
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
    std::vector<SortKey> keys;
    keys.reserve(zcs.size());
    // The prefix reads the head of each expression and the nodes just below it, which lie far apart.
    auto const fetchHead = [](Zc const& zc) { zc.expression().prefetch(); };
    auto const fetchOperands = [](Zc const& zc) {
        for (Expression const& operand : zc.expression().operands())
            operand.prefetch();
    };
    with_read_ahead(zcs, fetchHead, fetchOperands, [&](Zc const& zc) {
        std::size_t const k = keys.size();
        bool const isSmall = zc.expression().isSmall();
        keys.push_back({&zc.origins(), !zc.origins().empty(), zc.type(), isSmall,
                        isSmall ? 0 : ranks.label(classes[k]), order_prefix(zc.expression()),
                        &zc.expression(), k});
    });

    // The keys move as the crossings would, and lie together while they do.
    std::ranges::sort(keys, [](SortKey const& a, SortKey const& b) { return std::is_lt(a <=> b); });
    std::vector<Zc> result;
    result.reserve(zcs.size());
    for (SortKey const& key : keys)
        result.push_back(std::move(zcs[key.position]));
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
    // The visitor goes into the definitions of the intermediates that an equation names. Without
    // intermediates it looks up no value, and fetching the entries ahead would only cost misses.
    ValueMap const* const named = may_hold<Intermediate>(system.values()) ? &system.values() : nullptr;
    result =
        result.withEquations(mapEquations(system.equations(), visitor, named))
            .withConstraintEquations(mapConstraintEquations(system.constraint_equations(), visitor, named));
    result = result.withAsserts(rewrite_asserts(system.asserts(), unlessSkipped));

    // A map whose caches were rewritten, and may now name a mode, is not known to be in order; without
    // caches, the values are those of the system, and none of them names a new one.
    ValueMap const sortedValues = SortValues{}.appended(std::move(values), visitor.newValues());
    return RemoveUnusedValues{}(result.withValues(sortedValues).withZcs(sorted(visitor.zcs())));
}

} // namespace mf::core
