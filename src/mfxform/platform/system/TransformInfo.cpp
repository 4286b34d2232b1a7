/*
 * Keeps the record of a value that a transform made in a body that is filled once, by the
 * constructor, and is const from then on. Copies of a TransformInfo share that body, so copying
 * does not duplicate the chain of preceding records. The accessors return references into it,
 * which last as long as some copy does.
 */
#include "mfxform/platform/system/TransformInfo.hpp"

namespace mf::core {

// Complete only in this place, after TransformInfo itself, because it holds an optional
// TransformInfo by value; the pointer in between is what lets a record contain another of its own
// type.
struct TransformInfo::Body {
    TransformType::Type type;
    ContainerPath containerPath;
    NoteNumber note;
    std::optional<ValueTail> ancestor;
    std::optional<ValueTail> parent;
    std::optional<SubsystemId> subsystemId;
    std::optional<bool> flag;
    std::optional<TransformInfo> preceding;

    bool operator==(Body const&) const = default;
};

TransformInfo::TransformInfo(TransformType::Type type, ContainerPath containerPath, NoteNumber note,
                             std::optional<ValueTail> ancestor, std::optional<ValueTail> parent,
                             std::optional<SubsystemId> subsystemId, std::optional<bool> flag,
                             std::optional<TransformInfo> preceding)
    : mBody(std::make_shared<Body>(
          Body{type, containerPath, note, ancestor, parent, subsystemId, flag, std::move(preceding)}))
{
}

TransformType::Type TransformInfo::type() const
{
    return mBody->type;
}

ContainerPath const& TransformInfo::containerPath() const
{
    return mBody->containerPath;
}

NoteNumber TransformInfo::note() const
{
    return mBody->note;
}

std::optional<ValueTail> const& TransformInfo::ancestor() const
{
    return mBody->ancestor;
}

std::optional<ValueTail> const& TransformInfo::parent() const
{
    return mBody->parent;
}

std::optional<SubsystemId> const& TransformInfo::subsystemId() const
{
    return mBody->subsystemId;
}

std::optional<bool> const& TransformInfo::flag() const
{
    return mBody->flag;
}

std::optional<TransformInfo> const& TransformInfo::preceding() const
{
    return mBody->preceding;
}

// Compares content, so records made separately can be equal. The defaulted comparison of
// `preceding` comes back here, which takes it down both chains until they differ or end.
bool operator==(TransformInfo const& a, TransformInfo const& b)
{
    return *a.mBody == *b.mBody;
}

} // namespace mf::core
