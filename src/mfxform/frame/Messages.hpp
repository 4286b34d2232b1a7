#pragma once

#include "mfxform/platform/system/Diagnostics.hpp"

namespace mf::core {

/// A message of the transforms' catalogue. Its text is in platform/foundation/MessageCatalogue.cpp.
qvf::Message xform_message(std::string_view id, qvf::MessageArguments arguments = {});

/// The same as a record, for the base of a message factory.
resource_core::BaseMsgID xform_record(std::string_view id, qvf::MessageArguments arguments = {});

/// A diagnostic with its causes, whose places are described by the notes.
qvf::MessageException make_diagnostic(qvf::Message message, Notes const& notes, Causes const& causes);

[[noreturn]] void throw_message(qvf::Message message, Notes const& notes = {}, Causes const& causes = {});

} // namespace mf::core
