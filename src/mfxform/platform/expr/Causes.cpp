/*
 * Writes places into exceptions as attached objects and reads them back. The Origin stored as an
 * object's data is what links the two directions: the description is for people, and reading
 * ignores it.
 */
#include "mfxform/platform/expr/Causes.hpp"

namespace mf::core {

std::string describe_origin(NoteMapper const& notes, Origin const& origin)
{
    std::string text = notes ? qvf::ustring_to_utf8_string(notes(origin.object())) : "";
    if (qvf::LineColumnRange const& range = origin.range(); range.firstLine != 0)
        text += (text.empty() ? "line " : ", line ") + std::to_string(range.firstLine) + ", column " +
                std::to_string(range.firstColumn);
    return text.empty() ? "object " + std::to_string(origin.object()) : text;
}

void annotate_exception(NoteMapper const& notes, OptionalOrigin const& origin,
                        qvf::AttributedException& exception)
{
    if (origin)
        exception.addObject({describe_origin(notes, *origin), *origin});
}

void add_exception_causes(NoteMapper const& notes, Causes const& causes, qvf::AttributedException& exception)
{
    for (Cause const& cause : causes) {
        auto const add = [&](qvf::AttributedException&& reason) {
            annotate_exception(notes, cause.origin, reason);
            exception.addCause(reason);
        };
        // A cause without a message becomes a plain exception, which causes_of reads back with its
        // message empty.
        cause.message ? add(qvf::MessageException(*cause.message)) : add(qvf::AttributedException());
    }
}

OptionalOrigin origin_of(qvf::Exception const& exception)
{
    // Objects that carry other data are passed over, and the first Origin wins.
    for (std::size_t i = 0; i < exception.numObjects(); ++i)
        if (auto const* origin = std::any_cast<Origin>(&exception.object(i).data))
            return *origin;
    return std::nullopt;
}

Causes causes_of(qvf::Exception const& exception)
{
    Causes causes;
    for (std::size_t i = 0; i < exception.numCauses(); ++i) {
        Cause& cause = causes.emplace_back(origin_of(exception.cause(i)));
        if (auto const* worded = dynamic_cast<qvf::MessageException const*>(&exception.cause(i)))
            cause.message = worded->message();
    }
    return causes;
}

} // namespace mf::core
