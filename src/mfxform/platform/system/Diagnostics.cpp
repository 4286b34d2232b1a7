/*
 * Makes a mapper from note numbers to notes that holds its own copy of `Notes`, and the text of a
 * general path.
 */
#include "mfxform/platform/system/Diagnostics.hpp"

#include "mfxform/platform/expr/Output.hpp"

namespace mf::core {

NoteMapper mapper_from(Notes const& notes)
{
    return [notes](NoteNumber number) { return notes.note(number); };
}

Reportable::Reportable(GeneralValuePath const& path)
    : mText(qvf::utf8_string_to_ustring(to_string(Expression(path))))
{
}

} // namespace mf::core
