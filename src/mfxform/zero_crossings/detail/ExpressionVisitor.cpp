/*
 * Rewrites an expression node by node, putting a reference to a mode wherever a value would jump,
 * and merges the zero crossings found on the way into mFound. The call operator sends a node to
 * ofNode or, when the node recurs, to a memo; ofNode picks the rewrite by kind. Rewrites that need
 * a value held between events go through discretize, which makes the mode and records its
 * crossing. Branches and definitions are walked with an empty mFound of their own, so that their
 * crossings can be merged as a unit. newValues reads what both factories have gathered, so it
 * belongs after the walks.
 */
#include "mfxform/zero_crossings/detail/ExpressionVisitor.hpp"

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"

namespace mf::core::zero_crossings {
namespace {

// Types a path that names a mode by the mode's definition, and other paths as before. The function
// holds its own copy of the types but only a reference to the factory, so modes made later are
// known too, and the factory must outlive the result.
ExpressionType knowing_modes(ExpressionType const& types, SecondaryVariableFactory const& modes)
{
    ExpressionType extended = types;
    extended.recursiveSymbolTypeFcn([types, &modes](ValuePath const& path, ExpressionType const& self) {
        Value const* mode = modes.values().find(path);
        return mode ? self(*mode->definition()) : types(path);
    });
    return extended;
}

[[noreturn]] void not_lowered(std::string_view message)
{
    foundation::core::diag::terminate(message, "Discontinuity");
}

} // namespace

// Tags can be nested, so the operand of a dropped tag is stripped as well. An expression without
// such tags comes back as the same node.
Expression TagStripper::operator()(Expression const& e)
{
    if (!e.contains(mKinds))
        return e;
    return mResults(e, [&] { return e.is(mKinds) ? (*this)(e.operand(0)) : map_operands(e, *this); });
}

// The order of the members matters: the types and variabilities refer to the mode factory, and the
// generator is built from both, so the factory must be declared before them. The cache has one
// slot for each position in the system's values.
ExpressionVisitor::ExpressionVisitor(System const& system, ExpressionType const& types, bool ignoreNoEvent)
    : mValues(system.values()),
      mIgnoreNoEvent(ignoreNoEvent),
      mModeFactory(SecondaryVariableFactory::build(system, "m")),
      mIntermediateFactory(SecondaryVariableFactory::build(system, "zc_int")),
      mTypes(knowing_modes(types, mModeFactory)),
      mVariabilities(system_variabilities(ValueLookup(mValues).with(mModeFactory))),
      mGenerator(mTypes, mValues, mVariabilities, ignoreNoEvent),
      mIntermediateCache(mValues.size())
{
}

ValueMap ExpressionVisitor::newValues() const
{
    ValueMap values;
    std::size_t number = 0;
    // Origins are matched to modes by counting, which works because makeMode adds one entry to
    // mModeOrigins for each mode it gives to the factory.
    for (auto const& [path, mode] : mModeFactory.values())
        values.insert(path, Mode(*mode.definition(), mModeOrigins[number++]));
    mIntermediateFactory.incorporate(values);
    return values;
}

// Not a Rewriter: besides its result, a node yields candidates, which count again wherever it recurs.
Expression ExpressionVisitor::operator()(Expression const& e)
{
    // Leaves skip the bookkeeping for repeats; references to intermediates have a cache of their
    // own.
    if (e.operands().empty())
        return ofNode(e);
    // A shared node is entered in mMet at its first visit and walked plainly. At the second the
    // insertion fails, so again walks it once more and stores the outcome, and the third finds it
    // stored. Inside such a repeated walk, nodes with operands all go through the memo.
    bool const isRepeat = mIsRepeating || (e.isShared() && !mMet.insert(e).second);
    return qvf::with_stack_room([&] { return isRepeat ? adopt(again(e)) : ofNode(e); });
}

/// Walks an expression and keeps its candidates apart from those found so far.
ExpressionVisitor::Walked ExpressionVisitor::apart(Expression const& e)
{
    // The result takes its copy of mFound before the scope ends and puts the outer crossings back.
    qvf::ScopedValue const found(mFound, {});
    Expression result = (*this)(e);
    return {std::move(result), mFound};
}

/// A node that has been met before is walked once more, to learn which candidates are its own. From
/// then on they are merged as a unit, like those of an intermediate. That differs from merging them one by
/// one only at the bound on a candidate's lists, and either way the crossing is watched wherever it counts.
ExpressionVisitor::Walked ExpressionVisitor::again(Expression const& e)
{
    if (auto const known = mUnderAnyOrigin.find(e); known != mUnderAnyOrigin.end())
        return known->second;
    // Asking for the current origin here also marks it as read, so that an enclosing repeated node
    // is stored under its origin too.
    if (auto const known = mUnderOneOrigin.find(e); known != mUnderOneOrigin.end())
        if (auto const here = known->second.find(currentOrigin()); here != known->second.end())
            return here->second;

    qvf::ScopedValue const repeating(mIsRepeating, true);
    qvf::ScopedValue const found(mFound, {});
    // The mark is cleared to learn whether this node itself asks for the origin. If not, its
    // outcome holds under any origin; otherwise it is stored for the present one only. The earlier
    // mark is joined in again below, since the enclosing node depends on both.
    bool const wasRead = std::exchange(mOrigin.isRead, false);
    Walked const walked{ofNode(e), mFound};
    (mOrigin.isRead ? mUnderOneOrigin[e][mOrigin.value] : mUnderAnyOrigin[e]) = walked;
    mOrigin.isRead |= wasRead;
    return walked;
}

Expression ExpressionVisitor::adopt(Walked const& walked)
{
    mFound = mMaps.merged(mFound, walked.zcs);
    return walked.result;
}

Expression ExpressionVisitor::ofNode(Expression const& e)
{
    switch (e.id()) {
    case Kind::Op: return ofOperation(e.get<Op>());
    case Kind::Accum: return ofAccum(e.get<Accum>());
    case Kind::Extrema: return discretize(e);
    case Kind::Conditional: return ofConditional(e.get<Conditional>());
    case Kind::BlockIndex:
    case Kind::ArrayIndex:
    case Kind::ScalarIndex: return ofIndexing(e);
    case Kind::Conversion: return ofConversion(e.get<Conversion>());
    case Kind::Tag: return ofTag(e.get<Tag>());
    case Kind::Reference: return ofReference(e);
    case Kind::Assertion: not_lowered("Non-lowered Assertion expression detected");
    case Kind::Der: not_lowered("Non-lowered Der expression detected");
    case Kind::Integ: not_lowered("Non-lowered Integ expression detected");
    case Kind::Delay: not_lowered("Non-lowered Delay expression detected");
    default: return map_operands(e, *this);
    }
}

Expression ExpressionVisitor::ofConditional(Conditional const& e)
{
    // The crossings of the condition itself go straight to mFound, as they count whichever branch
    // is taken.
    Expression const condition = discretize(e.condition(), top_origin(e.condition()));
    // A condition that can change between events must not switch crossings on and off.
    if (isContinuous(condition))
        return operands(e, {condition, (*this)(e.thenValue()), (*this)(e.elseValue())});

    Walked const onThen = apart(e.thenValue());
    Walked const onElse = apart(e.elseValue());
    return adopt({operands(e, {condition, onThen.result, onElse.result}),
                  mMaps.combineBranches(mConditionForm(condition), onThen.zcs, onElse.zcs)});
}

Expression ExpressionVisitor::ofConversion(Conversion const& e)
{
    if (e.target() != ElementType::Real)
        return discretize(e);
    // A conversion from real to real changes nothing and is dropped.
    if (mTypes(e.in()).base() == ElementType::Real)
        return (*this)(e.in());
    return operands(e, {discretize(e.in(), top_origin(e.in()))});
}

Expression ExpressionVisitor::ofIndexing(Expression const& e)
{
    // The indices are held by modes while the indexed array is walked as usual. Indices come
    // first, which fixes the numbers of new modes.
    Expressions parts(e.operands().begin(), e.operands().end());
    for (Expression& index : std::span(parts).subspan(1))
        index = discretize(index);
    parts.front() = (*this)(e.operand(0));
    return operands(e, parts);
}

Expression ExpressionVisitor::ofAccum(Accum const& e)
{
    // The maximum of an array becomes the element at a held position: the value still moves
    // continuously, and only the position waits for an event.
    auto const elementAt = [&](extrema::Id extreme) -> Expression {
        Expression const position = discretize(Extrema(extreme, e.in()));
        return BlockIndex((*this)(e.in()), {position});
    };
    switch (e.reduction()) {
    case accum::Id::All:
    case accum::Id::Any: return discretize(e);
    case accum::Id::Max: return elementAt(extrema::Id::Max);
    case accum::Id::Min: return elementAt(extrema::Id::Min);
    default: return map_operands(e, *this);
    }
}

Expression ExpressionVisitor::ofTag(Tag const& e)
{
    // The scope also restores the outer read mark, so origins asked for inside the tag do not make
    // the outcome depend on the origin outside it.
    auto const within = [&](Origin const& origin) {
        qvf::ScopedValue const inside(mOrigin, {origin});
        return map_operands(e, *this);
    };
    switch (e.data().id()) {
    // Unless NoEvent is ignored, its operand is returned without being walked, so it yields
    // neither modes nor crossings.
    case TagKind::NoEvent: return mIgnoreNoEvent ? (*this)(e.in()) : e.in();
    case TagKind::Origin: return within(e.data().get<Origin>());
    case TagKind::OriginStack: return within(e.data().get<OriginStack>().front());
    default: return map_operands(e, *this);
    }
}

Expression ExpressionVisitor::ofReference(Expression const& e)
{
    // Only an intermediate is gone into, and in a map without any the look-up of each reference would
    // be a miss in a large table for nothing.
    if (!may_hold<Intermediate>(mValues))
        return e;
    // The position of the value keys the table of those walked, so its path is hashed only once.
    std::optional<std::size_t> const position = mValues.position(e.path());
    Value const* value = position ? &mValues.nth(*position).second : nullptr;
    if (!value || !value->is<Intermediate>())
        return e;
    Expression const* definition = &value->get<Intermediate>().expression();
    return adopt(mIntermediateCache(*position, e.path(), [&] {
        // The definition is walked once for all references, so its outcome must not depend on the
        // origin around the first of them. An unchanged definition keeps its old reference.
        qvf::ScopedValue const outsideTags(mOrigin, {});
        auto const [result, zcs] = apart(*definition);
        return Walked{result == *definition ? e : mIntermediateFactory(Intermediate(result)), zcs};
    }));
}

/// The expression as one that changes at events only, if it needs to be. Its crossing has `ownOrigin` or,
/// without one, the current origin.
Expression ExpressionVisitor::discretize(Expression const& e, OptionalOrigin const& ownOrigin)
{
    if (mTypes(e).base() == ElementType::Logical)
        return generateZc(e, ownOrigin) ? makeMode(e) : e;
    if (!isContinuous(e))
        return e;
    // The mode must exist first, because the crossing compares the expression with it: if the mode
    // holds position 1 and the expression becomes 2, they differ and the condition holds.
    Expression const mode = makeMode(e);
    generateZc(ne(e, mode), ownOrigin);
    return mode;
}

Expression ExpressionVisitor::makeMode(Expression const& e)
{
    if (!isContinuous(e))
        return e;
    // Origin tags are stripped before the look-up, so expressions that differ only in them share
    // one mode.
    Expression const definition = mModeForm(e);
    auto known = mModeCache.find(definition);
    if (known == mModeCache.end()) {
        mModeFactory(Mode(definition));
        mModeOrigins.emplace_back();
        known = mModeCache.emplace(definition, mModeOrigins.size() - 1).first;
    }
    std::size_t const number = known->second;

    // The surrounding origin is preferred for the mode's record; the expression's own serves only
    // without one. The tags lost in the definition are put back around the reference.
    OriginSet const own = shallow_origin(e);
    OriginSet& origins = mModeOrigins[number];
    if (OptionalOrigin const& around = currentOrigin())
        origins.insert(*around);
    else if (!own.empty())
        origins.insert(*own.begin());

    Expression reference = mModeFactory.values().nth(number).first;
    for (Origin const& origin : own)
        reference = Tag(reference, origin);
    return reference;
}

// True means that the condition has a crossing, even if recordZc then leaves it out for not being
// continuous.
bool ExpressionVisitor::generateZc(Expression const& condition, OptionalOrigin const& ownOrigin)
{
    OptZcData const candidate = mGenerator(condition);
    if (candidate)
        recordZc(*candidate, ownOrigin);
    return candidate.has_value();
}

// The current origin is asked for only when no own origin is given. Reading it needlessly would
// tie stored walks to one origin.
void ExpressionVisitor::recordZc(ZcData const& candidate, OptionalOrigin const& ownOrigin)
{
    auto const& [e, type] = candidate;
    if (isContinuous(e))
        mFound = mMaps.merged(
            mFound, mMaps.unconditional({mCandidateForm(e), type}, ownOrigin ? ownOrigin : currentOrigin()));
}

// Reads that affect an outcome must come through here, or again would reuse that outcome under the
// wrong origin.
OptionalOrigin const& ExpressionVisitor::currentOrigin()
{
    mOrigin.isRead = true;
    return mOrigin.value;
}

} // namespace mf::core::zero_crossings
