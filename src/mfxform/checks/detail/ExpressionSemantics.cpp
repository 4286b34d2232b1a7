/*
 * Walks an expression from the top with a context that holds one bit for each kind of enclosing
 * construct and the nearest origin above. Constructs met on the way are tested against a nesting
 * table, function bodies go to the NoDynamicVisitor, and variability is tested where a delay, an
 * update or a tag limits it. Shared nodes and the definitions of intermediates are remembered
 * together with what enclosed them, so that they are visited again only in surroundings that could
 * change the verdict.
 */
#include "mfxform/checks/detail/ExpressionSemantics.hpp"

#include "mfxform/checks/CheckBasic.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

#include <algorithm>
#include <sstream>

namespace mf::core::checks {
namespace {

// Forbids `construct` anywhere below a kind in `notInside`, not just directly under it.
struct NestingRule {
    Kind construct;
    KindSet notInside;
};

constexpr KindSet overTime = only(Kind::Delay, Kind::Der, Kind::Integ);

/// An Assertion encloses only its predicates, and a Conditional only its condition. Of several
/// constructs that forbid another, the message names the last in this table.
constexpr NestingRule nestingTable[] = {
    {Kind::Delay, overTime},
    {Kind::Der, only(Kind::Delay, Kind::Integ, Kind::Assertion, Kind::Conditional)},
    {Kind::Dot, overTime | only(Kind::Assertion, Kind::Conditional)},
    {Kind::Integ, overTime},
    {Kind::Assertion, {}},
    {Kind::TransferFunction, overTime | Kind::Assertion},
    {Kind::Conditional, {}},
    {Kind::ExternalCall, Kind::Der},
    {Kind::FunctionCall, Kind::Der},
    {Kind::SubsystemReference, overTime},
};

constexpr std::size_t slot_of(Kind construct)
{
    // The row gives the bit: Delay is slot 0 with bit 1, Dot is slot 2 with bit 4. A kind without
    // a row would give the length of the table, so callers may pass only kinds that are listed.
    return std::ranges::find(nestingTable, construct, &NestingRule::construct) - nestingTable;
}

constexpr unsigned bit_of(Kind construct)
{
    return 1U << slot_of(construct);
}

/// An expression without any of these passes in every context.
constexpr KindSet judged = valueUses | overTime |
                           only(Kind::ExternalCall, Kind::FunctionCall, Kind::Update, TagKind::OriginStack,
                                TagKind::RequireVariability);

qvf::ustring construct_name(Kind construct)
{
    // The kinds spelled out here have no keyword of their own in keyword_of(), which would name
    // each of them by the keyword for functions.
    switch (construct) {
    case Kind::Assertion: return u"assert";
    case Kind::Conditional: return u"Conditional";
    case Kind::SubsystemReference: return u"Subsystem value";
    default: return keyword_of(construct);
    }
}

} // namespace

ExpressionSemanticVisitor::ExpressionSemanticVisitor(System const& system,
                                                     ExpressionVariability const& variability,
                                                     NoDynamicVisitor& functions, KindSet refused,
                                                     bool followsReferences)
    : mSystem(system),
      mVariability(variability),
      mFunctions(functions),
      mRefused(refused),
      // A reference matters only where it names an intermediate. Without any, what holds nothing else
      // passes, and no reference is looked up.
      mJudged(followsReferences ? judged : judged.without(Kind::Reference))
{
}

void ExpressionSemanticVisitor::checkAssert(Assert const& check)
{
    // Starting with just the Assertion bit makes a Der in the predicate fail, while an OriginStack
    // tag in it passes.
    visit(check.pred(), enter(Kind::Assertion, {}));
}

void ExpressionSemanticVisitor::visit(Expression const& e, Context const& context)
{
    if (e.is(mRefused))
        refuse(e.id(), context);
    if (!e.contains(mJudged))
        return;
    // The set is chosen by the enclosing constructs, because a node that passes on its own may
    // fail elsewhere: a function call is fine at the top but not inside a Der. Leaves and unshared
    // nodes are not recorded.
    if (e.isShared() && !e.operands().empty() && !mCheckedNodes[context.enclosing].insert(e).second)
        return;
    qvf::with_stack_room([&] { visitNode(e, context); });
}

void ExpressionSemanticVisitor::visitAll(std::span<Expression const> list, Context const& context)
{
    for (Expression const& e : list)
        visit(e, context);
}

void ExpressionSemanticVisitor::visitNode(Expression const& e, Context const& context)
{
    auto const afterFirst = [&] { return e.operands().subspan(1); };
    switch (e.id()) {
    case Kind::Reference: return visitReference(e.path(), context);
    case Kind::Tag: return visitTag(e.get<Tag>(), context);
    case Kind::Delay: return visitDelay(e.get<Delay>(), context);
    case Kind::Der:
    case Kind::Dot:
    case Kind::ExternalCall:
    case Kind::SubsystemReference: return visitAll(e.operands(), enter(e.id(), context));
    case Kind::Conditional:
        // The branches are visited in the outer context, and before the condition, so a fault in a
        // branch is the one thrown when both have one.
        visitAll(afterFirst(), context);
        return visit(e.operand(0), enter(e.id(), context));
    case Kind::Assertion: visit(e.operand(0), context); return visitAll(afterFirst(), enter(e.id(), context));
    // Only the first operand counts as inside the Integ. A Delay in it fails, but one among the
    // other operands is not held against this Integ.
    case Kind::Integ: visit(e.operand(0), enter(e.id(), context)); return visitAll(afterFirst(), context);
    case Kind::FunctionCall: {
        // Entering comes before the look into the function, so a call that must not stand here is
        // reported for its nesting and not for what its body holds.
        Context const inner = enter(e.id(), context);
        mFunctions.checkFunction(e.get<FunctionCall>().function(), context.origin);
        return visitAll(e.operands(), inner);
    }
    case Kind::TransferFunction: {
        Context const inner = enter(e.id(), context);
        mFunctions.checkFunction(e.get<TransferFunction>().real(), context.origin);
        mFunctions.checkFunction(e.get<TransferFunction>().imag(), context.origin);
        return visitAll(e.operands(), inner);
    }
    case Kind::Update:
        mFunctions.checkFunction(e.get<Update>().func(), context.origin);
        require(Variability::Parametric, e.get<Update>().initialValue(), context);
        return visitAll(e.operands(), context);
    default: return visitAll(e.operands(), context);
    }
}

void ExpressionSemanticVisitor::visitReference(ValuePath const& path, Context const& context)
{
    Expression const* definition = intermediate_definition(mSystem.values(), path);
    if (!definition)
        return;
    auto [entry, isNew] = mCheckedDefinitions.try_emplace(path, 0U);
    // A definition seen in an Assertion (bit 16) and later in a Conditional (bit 64) holds 80, and
    // a use inside both then adds no bit and is skipped. The union is enough for the nesting table
    // because each rule looks at one enclosing construct at a time.
    if (!isNew && (context.enclosing & ~entry->second) == 0)
        return;
    // The bits are stored before the visit, which may itself add entries to the map; `entry` is
    // not used after that.
    entry.value() |= context.enclosing;
    visit(*definition, context);
}

void ExpressionSemanticVisitor::visitTag(Tag const& tag, Context const& context)
{
    // The tag's origin replaces the outer one for everything below, so a failure names the
    // innermost place known.
    if (tag.is(TagKind::Origin))
        return visit(tag.in(), {context.enclosing, tag.data().get<Origin>()});
    if (tag.is(TagKind::OriginStack) && (context.enclosing & bit_of(Kind::Assertion)) == 0)
        throw CheckBasic::UnexpectedOriginStack();
    // The content is visited before its variability is tested, so a nesting fault inside is thrown
    // first.
    visit(tag.in(), context);
    if (tag.is(TagKind::RequireVariability))
        require(tag.data().get<RequireVariability>().variability(), tag.in(), context);
}

void ExpressionSemanticVisitor::visitDelay(Delay const& delay, Context const& context)
{
    visitAll(delay.operands(), enter(Kind::Delay, context));
    std::optional<Expression> const taumax = delay.taumax();
    // The limit falls on taumax if there is one and on tau otherwise. A tau that varies with time
    // therefore passes beside a parametric taumax, and fails alone.
    if (mVariability(taumax.value_or(delay.tau())) > Variability::Parametric)
        fail(xform_message(taumax ? "DelayInvalidTaumax" : "DelayMissingTaumax"), context);
}

auto ExpressionSemanticVisitor::enter(Kind kind, Context const& outer) const -> Context
{
    KindSet const notInside = nestingTable[slot_of(kind)].notInside;
    // The condition tests before it decrements, so the body sees slots 9 down to 0. For a Der
    // inside both an Assertion (slot 4) and a Conditional (slot 6), the message names the
    // Conditional.
    for (std::size_t slot = std::size(nestingTable); slot-- > 0;)
        if (Kind const other = nestingTable[slot].construct;
            (outer.enclosing >> slot & 1) != 0 && notInside.overlaps(other))
            fail(xform_message("UnsupportedExpressionNesting", {construct_name(kind), construct_name(other)}),
                 outer);
    return {outer.enclosing | bit_of(kind), outer.origin};
}

void ExpressionSemanticVisitor::require(Variability highest, Expression const& e,
                                        Context const& context) const
{
    if (mVariability(e) <= highest)
        return;
    std::ostringstream name;
    name << highest;
    fail(xform_message("ExpressionOfIncorrectVariability", {qvf::utf8_string_to_ustring(name.str())}),
         context);
}

void ExpressionSemanticVisitor::refuse(Kind kind, Context const& context) const
{
    if (kind == Kind::SubsystemReference)
        throw CheckBasic::InvalidConstrainedInterfaceVariable();
    fail(kind == Kind::TransferFunction ? xform_message("TransferFunctionDisallowed") : not_allowed(kind),
         context);
}

void ExpressionSemanticVisitor::fail(qvf::Message message, Context const& context) const
{
    throw_message(std::move(message), mSystem.notes(), {context.origin});
}

} // namespace mf::core::checks
