#pragma once

// Attaching places in the model to exceptions, and reading them back.

#include "mfxform/platform/system/Records.hpp"

#include <functional>

namespace mf::core {

/// Gives the text of a note.
using NoteMapper = std::function<qvf::ustring(NoteNumber)>;

NoteMapper mapper_from(Notes const& notes);

/// One reason for a diagnostic: a place, a message, or both. One with neither still counts.
struct Cause {
    Cause(OptionalOrigin origin) : origin(origin) {}
    Cause(Origin origin) : origin(origin) {}
    Cause(qvf::Message message, OptionalOrigin origin = {}) : message(std::move(message)), origin(origin) {}

    std::optional<qvf::Message> message;
    OptionalOrigin origin;
};

using Causes = std::vector<Cause>;

/// Points the exception at a place, if there is one.
void annotate_exception(NoteMapper const& notes, OptionalOrigin const& origin,
                        qvf::AttributedException& exception);

void add_exception_causes(NoteMapper const& notes, Causes const& causes, qvf::AttributedException& exception);

/// The place that an exception points at.
OptionalOrigin origin_of(qvf::Exception const& exception);

/// The direct causes of an exception, in order.
Causes causes_of(qvf::Exception const& exception);

/// Something that a message can name.
class Reportable {
public:
    Reportable(ValuePath const& path) : mText(to_user_string(path)) {}
    Reportable(SubsystemValuePath const& path) : Reportable(GeneralValuePath(path)) {}
    Reportable(GeneralValuePath const& path);
    Reportable(qvf::ZtId id) : mText(qvf::utf8_string_to_ustring(id.view())) {}
    Reportable(qvf::ustring text) : mText(std::move(text)) {}

    qvf::ustring const& text() const { return mText; }

private:
    qvf::ustring mText;
};

/// The name as the modeller knows it.
inline qvf::ustring make_string_from_reportable(Reportable const& reportable)
{
    return reportable.text();
}

} // namespace mf::core
