/*
 * Words failed asserts for the modeller, either one at a time as an ID with text or together as
 * one exception. Both paths look up the place in the same way, so a warning and an error about one
 * assert point to the same spot.
 */
#include "mfxform/platform/expr/AssertMessages.hpp"

#include "mfxform/platform/expr/Tags.hpp"

namespace mf::core {
namespace {

/// The predicate's own tags go before the origins of its parts, which may be those of a guard.
OptionalOrigin place_of(Assert const& check)
{
    if (OptionalOrigin const top = top_origin(check.pred()))
        return top;
    if (std::optional<OriginStack> const stack = origin_stack(check.pred()))
        return stack->front();
    return reportable_origin(check.pred());
}

} // namespace

std::pair<qvf::MessageId, qvf::ustring> assert_warning_message(Assert const& check, NoteMapper const& notes)
{
    OptionalOrigin const origin = place_of(check);
    // Without a place the text stays as it is, with no empty brackets after it.
    if (!origin)
        return {check.id(), check.msg()};
    return {check.id(),
            check.msg() + u" (" + qvf::utf8_string_to_ustring(describe_origin(notes, *origin)) + u')'};
}

qvf::MessageException make_asserts_exception(NoteMapper const& notes, std::vector<Assert> const& failed)
{
    Causes causes;
    // An assert without a place still adds its cause.
    for (Assert const& check : failed)
        causes.emplace_back(qvf::Message::preformatted(check.id(), check.msg()), place_of(check));
    qvf::MessageException exception(qvf::platform_message("AssertsFailed"));
    add_exception_causes(notes, causes, exception);
    return exception;
}

} // namespace mf::core
