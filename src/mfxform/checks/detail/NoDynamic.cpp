/*
 * Rejects derivatives, integrals, delays and transfer functions in function bodies, including the
 * bodies of functions called from there. checkFunction() sends the value and the partial
 * derivatives through mBodies, whose handler visit() either throws or calls checkFunction() for
 * the next function and then goes on to the operands.
 */
#include "mfxform/checks/detail/NoDynamic.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

namespace mf::core::checks {
namespace {

namespace keyword = lang::core::keyword;

constexpr KindSet dynamic = only(Kind::Der, Kind::Dot, Kind::Integ, Kind::Delay, Kind::TransferFunction);
constexpr KindSet withBody = only(Kind::FunctionCall, Kind::Update);

keyword::Id keyword_id(Kind kind)
{
    switch (kind) {
    case Kind::Der: return keyword::Id::Der;
    case Kind::Dot: return keyword::Id::Dot;
    case Kind::Time: return keyword::Id::Time;
    case Kind::Delay: return keyword::Id::Delay;
    case Kind::Integ: return keyword::Id::Integ;
    case Kind::TransferFunction: return keyword::Id::TransferFunction;
    // Calls and updates end up here, so a message about them shows the keyword for functions.
    default: return keyword::Id::Function;
    }
}

} // namespace

qvf::ustring keyword_of(Kind kind)
{
    return make_string_from_reportable(keyword::name(keyword_id(kind)));
}

qvf::Message not_allowed(Kind kind)
{
    return xform_message("ExpressionNotAllowed", {keyword_of(kind)});
}

NoDynamicVisitor::NoDynamicVisitor(System const& system, bool followsReferences)
    : mSystem(system),
      // A reference matters only where it names an intermediate: without any, what holds nothing else
      // passes, and none of its records need be read.
      mExpressions(followsReferences ? dynamic | withBody | Kind::Reference : dynamic | withBody,
                   std::bind_front(&NoDynamicVisitor::visit, this)),
      mBodies(dynamic | withBody, std::bind_front(&NoDynamicVisitor::visit, this))
{
}

void NoDynamicVisitor::checkFunction(Function const& function, OptionalOrigin const& origin)
{
    // The place of the call stands in for nodes of the body that have no origin. A nested call
    // without one passes on what it inherited.
    qvf::ScopedValue const inCall(mCallOrigin, origin);
    mBodies(function.value());
    // Functions share the list, not its nodes; as copies they count as shared, and are walked once.
    for (Expression partial : function.partialDerivatives())
        mBodies(partial);
}

void NoDynamicVisitor::visit(Expression const& e, Walker& recurse)
{
    // Only mExpressions can stop at a reference, and only when it follows them. A path that names
    // no intermediate ends here.
    if (ValuePath const* path = e.asPath()) {
        if (Expression const* definition = intermediate_definition(mSystem.values(), *path))
            recurse.definitionAlone(*path, *definition);
        return;
    }
    OptionalOrigin const origin = recurse.origin() ? recurse.origin() : mCallOrigin;
    if (e.is(dynamic))
        throw_message(not_allowed(e.id()), mSystem.notes(), {origin});
    // With references and dynamic kinds dealt with, only an Update or a FunctionCall can be left,
    // so the second get() fits.
    checkFunction(e.is(Kind::Update) ? e.get<Update>().func() : e.get<FunctionCall>().function(), origin);
    recurse.operands(e);
}

} // namespace mf::core::checks
