#pragma once

// Running a function of one system over a whole bundle.

#include "mfxform/platform/system/System.hpp"

#include <any>
#include <functional>

namespace mf::core {

/// What a transform has left in the context for later ones.
struct DependencyData {
    std::any data;
};

using DependencyContext = qvf::SequenceMap<std::string, DependencyData>;

/// The record of which transforms have run on a bundle, by name.
class SystemBundleTransformContext {
public:
    DependencyContext& dependencyContext() { return mRecords; }
    DependencyContext const& dependencyContext() const { return mRecords; }

private:
    DependencyContext mRecords;
};

/// What the run on a class has handed up to the systems that instantiate it. Copies share it.
class SubsystemData {
public:
    /// A template, or else asking whether this class can be copied would ask whether an `any` can hold it.
    explicit SubsystemData(std::same_as<std::any> auto data)
        : mData(std::make_shared<std::any>(std::move(data)))
    {
    }

    /// Throws std::bad_any_cast if the run handed up something else.
    template <class T>
    T const& get() const
    {
        return std::any_cast<T const&>(*mData);
    }

private:
    std::shared_ptr<std::any const> mData;
};

/// The data of the classes that one system instantiates.
using SubsystemResults = qvf::SequenceMap<ClassName, SubsystemData>;

struct SubsystemTransformResult {
    System system;
    std::any data;
};

/// A transform that must have run before.
struct DependentTransformInfo {
    std::string name;
};

/// Turns the top system's data into the transform's record in the context.
using FinalizeFunction = std::function<std::any(std::any const&)>;

std::any empty_finalize_data(std::any const& topData);

struct SubsystemTransformInfo {
    std::function<SubsystemTransformResult(System const&, SystemPath const&, SubsystemResults const&,
                                           DependencyContext const&)>
        perSystem;
    std::string name;
    std::vector<DependentTransformInfo> prerequisites;
    FinalizeFunction finalize = empty_finalize_data;
};

struct SystemBundleTransformResult {
    SystemBundle bundle;
    std::any data; ///< of the run on the top system
};

/// Runs the per-system function once for each class and then for the top system, and records nothing.
///
/// A class runs before the systems that instantiate it, and otherwise in the bundle's order, which
/// the result keeps. A cycle of classes, an instance of a missing class and a missing prerequisite
/// throw a MessageException that names it, before anything runs.
class SystemBundleTransform {
public:
    explicit SystemBundleTransform(SubsystemTransformInfo info) : mInfo(std::move(info)) {}

    SystemBundleTransformResult operator()(SystemBundle const& bundle,
                                           SystemBundleTransformContext const& context) const;

private:
    SubsystemTransformInfo mInfo;
};

using RunCondition = std::function<bool(SystemBundle const&, SystemBundleTransformContext const&)>;
using ContextUpdate =
    std::function<void(SystemBundleTransformContext&, std::string const& name, DependencyData)>;

bool true_system_bundle_transform_condition(SystemBundle const&, SystemBundleTransformContext const&);
void simple_system_bundle_transform_context_update(SystemBundleTransformContext& context,
                                                   std::string const& name, DependencyData data);
void noop_system_bundle_transform_context_update(SystemBundleTransformContext&, std::string const&,
                                                 DependencyData const&);

struct SystemBundleTransformInfo {
    SubsystemTransformInfo transform;
    RunCondition condition = true_system_bundle_transform_condition;
    ContextUpdate update = simple_system_bundle_transform_context_update;
};

/// Runs a SystemBundleTransform if its condition holds, even one that is recorded already, and updates
/// the context once it has succeeded.
class SystemBundleTransformDriver {
public:
    explicit SystemBundleTransformDriver(SystemBundleTransformInfo info) : mInfo(std::move(info)) {}

    SystemBundle operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const;

private:
    SystemBundleTransformInfo mInfo;
};

} // namespace mf::core
