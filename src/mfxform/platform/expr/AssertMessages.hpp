#pragma once

// What the modeller is told when an assert does not hold.

#include "mfxform/platform/expr/Assert.hpp"
#include "mfxform/platform/expr/Causes.hpp"

namespace mf::core {

/// The assert's ID, and its text followed by the place that it comes from, if that is known.
std::pair<qvf::MessageId, qvf::ustring> assert_warning_message(Assert const& check, NoteMapper const& notes);

/// "AssertsFailed", with one cause for each assert, in order: its ID, its text and its place.
qvf::MessageException make_asserts_exception(NoteMapper const& notes, std::vector<Assert> const& failed);

} // namespace mf::core
