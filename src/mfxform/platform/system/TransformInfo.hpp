#pragma once

#include "mfxform/platform/expr/GeneralValuePath.hpp"
#include "mfxform/platform/expr/Origin.hpp"

namespace mf::core {

/// The transform that made a value.
struct TransformType {
    enum Type : std::uint8_t {
        EliminateLinearEquations = 0,
        ReduceDotOrder,
        LowerEvents,
        LowerDers,
        IndexReduction,
        Irhc,
        IntegTransform,
        PhasorBasic,
        PhasorTransform,
        RFTransform,
    };
};

/// Where a value that a transform made comes from. Values can be made from made values; the first
/// value of such a chain, the ancestor, is one that the modeller knows.
class TransformInfo {
public:
    TransformInfo(TransformType::Type type, ContainerPath containerPath, NoteNumber note,
                  std::optional<ValueTail> ancestor = {}, std::optional<ValueTail> parent = {},
                  std::optional<SubsystemId> subsystemId = {}, std::optional<bool> flag = {},
                  std::optional<TransformInfo> preceding = {});

    TransformType::Type type() const;

    /// The ancestor's container, the object number of its origin (or Origin::MAX_NOTE), and its tail.
    ContainerPath const& containerPath() const;
    NoteNumber note() const;
    std::optional<ValueTail> const& ancestor() const;

    /// The value that this one was made from directly.
    std::optional<ValueTail> const& parent() const;

    /// The instance that holds the ancestor, if it is not a value of this system.
    std::optional<SubsystemId> const& subsystemId() const;

    /// The host's own mark.
    std::optional<bool> const& flag() const;

    /// The parent's record, where the transform keeps it.
    std::optional<TransformInfo> const& preceding() const;

    friend bool operator==(TransformInfo const& a, TransformInfo const& b);

private:
    struct Body;

    std::shared_ptr<Body const> mBody;
};

} // namespace mf::core
