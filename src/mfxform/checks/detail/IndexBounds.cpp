/*
 * Finds the indexing nodes in the expressions of a system, compares their constant indices with
 * the bounds of the array, and adds up how many elements were compared. An index is first reduced
 * to its count and its extreme elements, so one test judges all of them. One BoundsCheck serves
 * the whole system and keeps the counts of shared nodes and the extremes of evaluated indices.
 */
#include "mfxform/checks/detail/IndexBounds.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Output.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"

#include <cmath>

namespace mf::core::checks {
namespace {

constexpr KindSet indexings = only(Kind::BlockIndex, Kind::ArrayIndex, Kind::ScalarIndex);

/// All that matters about the elements of one index.
struct Elements {
    // The defaults stand for an index with nothing to compare: its infinities lie the wrong way
    // round and so pass both bounds.
    std::uint64_t count = 0;
    double largest = -HUGE_VAL; ///< NaN if one of them is
    double smallest = HUGE_VAL;
};

Elements ends_of(Colon const& range)
{
    // Indices are unsigned: a range that runs below zero ends far beyond any array.
    std::uint64_t const last = range.first() + static_cast<std::uint64_t>(range.step()) * (range.count() - 1);
    // Starting at 2 with step -1 and count 4, the last element wraps to 2^64 - 1 and becomes the
    // largest, so `smallest` can keep its default. The count must not be zero, which
    // constantElements() rules out beforehand.
    return {2, static_cast<double>(std::max(range.first(), last))};
}

Elements elements_of(Constant const& index)
{
    Elements elements{index.numElements()};
    for (std::size_t k = 0; k < elements.count; ++k) {
        double const element = index.real(k);
        // Once `largest` is NaN no number compares greater, so it stays NaN to the end; std::min
        // passes over a NaN.
        if (element > elements.largest || std::isnan(element))
            elements.largest = element;
        elements.smallest = std::min(elements.smallest, element);
    }
    return elements;
}

class BoundsCheck {
public:
    BoundsCheck(System const& system, ExpressionType const& types, ExpressionVariability const& variability,
                Provider const& provider)
        : mNotes(system.notes()),
          mTypes(types),
          mVariability(variability),
          mEvaluate(constant_evaluator(system, provider))
    {
    }

    /// A shared node is checked once, and counted at each use.
    std::uint64_t operator()(Expression const& e, OptionalOrigin const& origin = {})
    {
        if (!e.contains(indexings))
            return 0;
        return mCounts.ifShared(e, [&] {
            if (e.is(indexings))
                return checkIndexing(e, origin);
            // The origin serves only the message, so a count remembered for a shared node holds
            // wherever the node is used.
            OptionalOrigin const inner = e.is(TagKind::Origin) ? top_origin(e) : origin;
            std::uint64_t count = 0;
            for (Expression const& operand : e.operands())
                count += (*this)(operand, inner);
            return count;
        });
    }

private:
    std::uint64_t checkIndexing(Expression const& e, OptionalOrigin const& origin)
    {
        // The array may itself be an indexing, as may each index below, so both are checked and
        // counted in their own right.
        std::uint64_t count = (*this)(e.operand(0), origin);
        Type const array = mTypes(e.operand(0));
        if (!array.isArray())
            throw qvf::BadGet("an array to index, but " + to_string(e.operand(0), /*maxDepth=*/3) +
                              " is none");

        auto const indices = e.operands().subspan(1);
        std::vector<std::size_t> const extents = array.size().extentsFor(indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) {
            count += (*this)(indices[i], origin);
            // An index that is not constant comes back with the defaults and passes. The upper
            // test is a negated less-than so that NaN fails too: with extent 3, a largest element
            // of 2 passes and 3 throws.
            Elements const elements = constantElements(indices[i]);
            // Indices count from zero: a negative one reads before the array.
            if (!(elements.largest < static_cast<double>(extents[i])) || elements.smallest < 0)
                throw_message(xform_message("OutOfBoundIndexing"), mNotes, {origin});
            count += elements.count;
        }
        return count;
    }

    Elements constantElements(Expression const& index)
    {
        if (mVariability(index) != Variability::Constant || mTypes(index).numElements() == 0)
            return {};
        if (index.is(Kind::Colon))
            return ends_of(index.get<Colon>());
        // Looking first avoids evaluating an index again whose extremes are already known.
        if (!mEvaluated.contains(index))
            mEvaluated.emplace(index, elements_of(mEvaluate(index)));
        return mEvaluated.at(index);
    }

    Notes const& mNotes;
    ExpressionType const& mTypes;
    ExpressionVariability const& mVariability;
    ExpressionEvaluator mEvaluate;
    NodeMemo<std::uint64_t> mCounts;
    HashMap<Expression, Elements> mEvaluated;
};

} // namespace

std::uint64_t check_index_bounds(System const& system, ExpressionType const& types,
                                 ExpressionVariability const& variability, Provider const& provider)
{
    BoundsCheck check(system, types, variability, provider);
    std::uint64_t count = 0;
    for_each_expression(system, {indexings, [&](Expression const& e) { count += check(e); }});
    return count;
}

} // namespace mf::core::checks
