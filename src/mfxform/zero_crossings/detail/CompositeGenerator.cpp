/*
 * Turns a boolean condition into a zero crossing: a real expression that is positive where the
 * condition holds, and a type that tells whether zero counts as true. The descent goes through
 * connectives, relations and rearrangements, and each node returns a Finding with two independent
 * answers: the crossing, if one can be formed, and whether the condition varies continuously.
 * Parents combine both on the way up. The entry point asks for continuity first, and falls back on
 * the condition itself where no crossing was formed.
 */
#include "mfxform/zero_crossings/detail/CompositeGenerator.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"

namespace mf::core::zero_crossings {

using foundation::core::diag::terminate;

CompositeGenerator::CompositeGenerator(ExpressionType types, ValueMap const& values,
                                       ExpressionVariability variabilities, bool ignoreNoEvent)
    : mTypes(std::move(types)),
      mValues(values),
      mVariabilities(std::move(variabilities)),
      mIgnoreNoEvent(ignoreNoEvent)
{
}

// Without continuity the result is empty even if a crossing was formed, as for x > 0 under
// NoEvent.
OptZcData CompositeGenerator::operator()(Expression const& condition)
{
    Finding const finding = visit(condition);
    if (!finding.isContinuous)
        return std::nullopt;
    return finding.crossing.value_or(ZcData{condition, ZcType::Strict});
}

/// Most conditions are asked about once, and a table of them all would outgrow the cache. A large node
/// with a second owner is remembered, so that what is shared is gone through once; going through any
/// other node again costs no more than the first time did, and finds the same.
CompositeGenerator::Finding CompositeGenerator::visit(Expression const& e)
{
    return mFindings.ifShared(e, [&] { return ofNode(e); });
}

CompositeGenerator::Finding CompositeGenerator::ofNode(Expression const& e)
{
    // These nodes are not entered: what they compute gives no difference to build on, so just
    // their own continuity is noted.
    constexpr KindSet opaque = only(
        Kind::Constant, Kind::Eye, Kind::UniformArray, Kind::Accum, Kind::Conditional, Kind::ArrayConditional,
        Kind::Extract, Kind::Concatenate, Kind::FunctionCall, Kind::Conversion, Kind::ExternalCall);
    constexpr KindSet rearranging = only(Kind::BlockIndex, Kind::ArrayIndex, Kind::ScalarIndex, Kind::Reshape,
                                         Kind::Repmat, Kind::ToArray);

    if (e.is(opaque))
        return {std::nullopt, isContinuous(e)};
    if (e.is(rearranging))
        return ofRearrangement(e);
    // A shielded crossing still takes part in those around it.
    if (e.is(TagKind::NoEvent) && !mIgnoreNoEvent)
        return {visit(e.operand(0)).crossing, false};

    switch (e.id()) {
    case Kind::Op: return ofOperation(e.get<Op>());
    // Tags are looked through, and with mIgnoreNoEvent set that includes NoEvent.
    case Kind::Tag: return visit(e.operand(0));
    case Kind::Reference: return ofReference(e);
    case Kind::SubsystemReference: return {};
    default: terminate("unexpected non-boolean or unlowered expression", "CompositeGenerator");
    }
}

CompositeGenerator::Finding CompositeGenerator::ofOperation(Op const& operation)
{
    // Not has a single operand, so a and b are then the same.
    Expression const& a = operation.operands().front();
    Expression const& b = operation.operands().back();
    switch (operation.op()) {
    case op::Id::Less: return ofRelation(b, a, ZcType::Strict);
    case op::Id::LessEqual: return ofRelation(b, a, ZcType::NonStrict);
    case op::Id::Greater: return ofRelation(a, b, ZcType::Strict);
    case op::Id::GreaterEqual: return ofRelation(a, b, ZcType::NonStrict);
    // Equality is two relations at once: for 5 and 3, min(2, -2) = -2 is false, and for equal
    // values the minimum is 0, which is true because both are NonStrict. NotEqual mirrors this
    // with max and Strict: 2 is true and 0 is false.
    case op::Id::Equal: return ofConnective({ge(a, b), le(a, b)}, op::Id::Min);
    case op::Id::NotEqual: return ofConnective({gt(a, b), lt(a, b)}, op::Id::Max);
    case op::Id::Not: return ofNegation(a);
    case op::Id::And: return ofConnective(operation.operands(), op::Id::Min);
    case op::Id::Or: return ofConnective(operation.operands(), op::Id::Max);
    default: terminate("can't get here?", "CompositeGenerator");
    }
}

// x < 3 becomes 3 - x, which is 1 at x = 2 and -2 at x = 5. At x = 3 it is 0, and the type
// decides: Strict is false there, NonStrict true.
CompositeGenerator::Finding CompositeGenerator::ofRelation(Expression const& larger,
                                                           Expression const& smaller, ZcType::Type type) const
{
    Finding finding{std::nullopt, isContinuous(larger) || isContinuous(smaller)};
    // Sides that are not both Real give no difference, but continuity is still reported, so the
    // caller can use the condition itself.
    if (mTypes(larger).base() == ElementType::Real && mTypes(smaller).base() == ElementType::Real)
        finding.crossing = {larger - smaller, type};
    return finding;
}

// The type flips along with the sign, because the answer at zero must change too: not (x < 3)
// turns 3 - x, Strict, into x - 3, NonStrict, which is true at x = 3.
CompositeGenerator::Finding CompositeGenerator::ofNegation(Expression const& operand)
{
    Finding finding = visit(operand);
    if (OptZcData& crossing = finding.crossing)
        crossing = {-crossing->first,
                    crossing->second == ZcType::Strict ? ZcType::NonStrict : ZcType::Strict};
    return finding;
}

// A minimum is positive only where all parts are, a maximum where at least one is. The result has
// a single type, so the parts must share it: x > 0 and y >= 1 together give no crossing.
CompositeGenerator::Finding CompositeGenerator::ofConnective(ExpressionList conditions, op::Id extreme)
{
    Finding whole;
    Expressions crossings;
    std::optional<ZcType::Type> type;
    for (Expression const& condition : conditions) {
        // The loop goes on after a mismatch, since one continuous condition makes the whole
        // continuous. If x > 0 stands under NoEvent beside a plain y > 0, the latter brings the
        // continuity and both crossings enter the extreme.
        auto const [crossing, isContinuous] = visit(condition);
        whole.isContinuous |= isContinuous;
        if (crossing && crossing->second == type.value_or(crossing->second)) {
            crossings.push_back(crossing->first);
            type = crossing->second;
        }
    }
    // A part without a crossing, or with a type unlike the first one found, leaves the list short.
    if (crossings.size() == conditions.size())
        whole.crossing = {Op(extreme, crossings), *type};
    return whole;
}

// Only the first operand is a condition; the others, such as indices, are carried over. Element 2
// of a > b thus gets element 2 of a - b, with the same type.
CompositeGenerator::Finding CompositeGenerator::ofRearrangement(Expression const& e)
{
    Finding finding = visit(e.operand(0));
    if (finding.crossing) {
        Expressions parts(e.operands().begin(), e.operands().end());
        parts.front() = finding.crossing->first;
        finding.crossing->first = operands(e, parts);
    }
    return finding;
}

// The definition is visited only for its continuity, remembered by path, and its crossing is not
// passed on. If b is defined as x > 0 under NoEvent, a reference to b does not count as
// continuous, although x is.
CompositeGenerator::Finding CompositeGenerator::ofReference(Expression const& reference)
{
    Expression const* definition = intermediate_definition(mValues, reference.path());
    bool const isShielded =
        definition && !mContinuityCache(reference.path(), [&] { return visit(*definition).isContinuous; });
    return {std::nullopt, !isShielded && isContinuous(reference)};
}

} // namespace mf::core::zero_crossings
