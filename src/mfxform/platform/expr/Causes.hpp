#pragma once

// Attaching places in the model to exceptions, and reading them back.

#include "mfxform/platform/expr/Origin.hpp"
#include "mfxform/platform/foundation/Exception.hpp"

#include <functional>

namespace mf::core {

/// Gives the text of a note.
using NoteMapper = std::function<qvf::ustring(NoteNumber)>;

/// "Circuit/R1, line 3, column 5". An empty mapper knows no note.
std::string describe_origin(NoteMapper const& notes, Origin const& origin);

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

} // namespace mf::core
