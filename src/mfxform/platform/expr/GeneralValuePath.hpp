#pragma once

#include "mfxform/platform/expr/Language.hpp"

namespace mf::core {

/// Names one instance of a subsystem class within a system.
class SubsystemId : public qvf::TableString {
public:
    explicit SubsystemId(std::string_view name) : TableString(name) {}
};

/// A value inside a subsystem instance, as the system that holds the instance names it.
class SubsystemValuePath {
public:
    SubsystemValuePath(SubsystemId subsystemId, ValuePath valuePath)
        : mSubsystemId(subsystemId), mValuePath(valuePath)
    {
    }

    SubsystemId const& subsystemId() const { return mSubsystemId; }
    ValuePath const& valuePath() const { return mValuePath; }

    friend std::strong_ordering operator<=>(SubsystemValuePath const&, SubsystemValuePath const&) = default;

    friend std::size_t hash_value(SubsystemValuePath const& path)
    {
        return qvf::hash_of(path.mSubsystemId, path.mValuePath);
    }

private:
    SubsystemId mSubsystemId;
    ValuePath mValuePath;
};

/// A value of the system itself (a local one) or of one of its instances. Local paths order first.
class GeneralValuePath {
public:
    GeneralValuePath(ValuePath path) : mPath(path) {}
    GeneralValuePath(SubsystemValuePath path) : mPath(path) {}

    bool isLocal() const { return mPath.index() == 0; }

    /// Null for the other kind of path.
    ValuePath const* asLocal() const { return std::get_if<ValuePath>(&mPath); }
    SubsystemValuePath const* asSubsystem() const { return std::get_if<SubsystemValuePath>(&mPath); }

    /// Throw qvf::BadGet for the other kind of path.
    ValuePath const& local() const;
    SubsystemValuePath const& subsystem() const;

    friend std::strong_ordering operator<=>(GeneralValuePath const&, GeneralValuePath const&) = default;

    friend std::size_t hash_value(GeneralValuePath const& path)
    {
        return path.isLocal() ? hash_value(*path.asLocal()) : hash_value(*path.asSubsystem());
    }

private:
    std::variant<ValuePath, SubsystemValuePath> mPath;
};

/// Print the modeller's text: "instance.container.name".
std::ostream& operator<<(std::ostream& out, SubsystemValuePath const& path);
std::ostream& operator<<(std::ostream& out, GeneralValuePath const& path);

} // namespace mf::core
