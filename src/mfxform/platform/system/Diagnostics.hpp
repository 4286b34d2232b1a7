#pragma once

// Speaking of a system in the modeller's own names.

#include "mfxform/platform/expr/Causes.hpp"
#include "mfxform/platform/system/Records.hpp"

namespace mf::core {

NoteMapper mapper_from(Notes const& notes);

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
