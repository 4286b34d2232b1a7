/*
 * Runs a function of one system over the classes of a bundle, bottom up, and last over the top
 * system. The order is worked out in full first, so a cycle or a missing class is refused before
 * the function has run at all. Each run is handed the data returned for the classes that its
 * system instantiates, and the resulting system takes the class's place in a copy of the class
 * map. The driver puts a condition before this and a context update after it.
 */
#include "mfxform/platform/system/BundleTransform.hpp"

#include "mfxform/platform/foundation/StackGuard.hpp"

namespace mf::core {
namespace {

[[noreturn]] void refuse(std::string_view id, qvf::MessageArguments arguments)
{
    throw qvf::MessageException(qvf::platform_message(id, std::move(arguments)));
}

/// The positions of a bundle's classes, each after the classes that it instantiates.
class BottomUpOrder {
public:
    explicit BottomUpOrder(SystemBundle const& bundle)
        : mClasses(bundle.subsystems()), mProgress(mClasses.size())
    {
        for (std::size_t position = 0; position < mClasses.size(); ++position)
            place(position);
        // The loop has placed each class already, so this adds no position; it refuses an instance
        // in the top system whose class is missing.
        placeClassesOf(bundle.topSystem());
    }

    std::vector<std::size_t> const& positions() const { return mPositions; }

private:
    enum class Progress { Waiting, Started, Placed };

    void place(std::size_t position)
    {
        auto const& entry = mClasses.nth(position);
        if (mProgress[position] == Progress::Placed)
            return;
        // `Started` marks the classes on the current descent, so meeting one again is a cycle: if
        // A instantiates B and B instantiates A, placing A starts A, then B, and then finds A
        // started. A placed class has returned above, so one that two others share is no cycle.
        if (std::exchange(mProgress[position], Progress::Started) == Progress::Started)
            refuse("CyclicSubsystemClasses", {entry.first.str()});
        qvf::with_stack_room([&] { placeClassesOf(entry.second); });
        mProgress[position] = Progress::Placed;
        mPositions.push_back(position);
    }

    void placeClassesOf(System const& system)
    {
        for (auto const& [id, instance] : system.subsystemInstances()) {
            auto const position = mClasses.position(instance.subsystemName());
            if (!position)
                refuse("MissingSubsystemClass", {instance.subsystemName().str()});
            place(*position);
        }
    }

    // Refers into the bundle, which must outlive this order. It is declared before `mProgress`,
    // whose size is read from it.
    ClassMap const& mClasses;
    std::vector<Progress> mProgress;
    std::vector<std::size_t> mPositions;
};

SubsystemResults results_for(System const& system, SubsystemResults const& all)
{
    SubsystemResults own;
    // `at` finds an entry, since the bottom-up order has run these classes before this system.
    for (auto const& [id, instance] : system.subsystemInstances())
        own.insert(instance.subsystemName(), all.at(instance.subsystemName()));
    return own;
}

} // namespace

std::any empty_finalize_data(std::any const&)
{
    return {};
}

SystemBundleTransformResult
SystemBundleTransform::operator()(SystemBundle const& bundle,
                                  SystemBundleTransformContext const& context) const
{
    for (DependentTransformInfo const& prerequisite : mInfo.prerequisites)
        if (!context.dependencyContext().contains(prerequisite.name))
            refuse("MissingPrerequisite", {mInfo.name, prerequisite.name});

    SubsystemResults results;
    auto const run = [&](System const& system, SystemPath const& path) {
        return mInfo.perSystem(system, path, results_for(system, results), context.dependencyContext());
    };

    BottomUpOrder const order(bundle);
    // The runs read the bundle's own systems, not this copy. Both maps keep the same positions, so
    // one position serves for reading and replacing.
    ClassMap classes = bundle.subsystems();
    for (std::size_t const position : order.positions()) {
        auto const& [name, system] = bundle.subsystems().nth(position);
        SubsystemTransformResult result = run(system, name);
        classes.replaceAt(position, std::move(result.system));
        results.insert(name, SubsystemData(std::move(result.data)));
    }
    SubsystemTransformResult top = run(bundle.topSystem(), {});
    return {SystemBundle(std::move(top.system), std::move(classes)), std::move(top.data)};
}

bool true_system_bundle_transform_condition(SystemBundle const&, SystemBundleTransformContext const&)
{
    return true;
}

void simple_system_bundle_transform_context_update(SystemBundleTransformContext& context,
                                                   std::string const& name, DependencyData data)
{
    context.dependencyContext().assign(name, std::move(data));
}

void noop_system_bundle_transform_context_update(SystemBundleTransformContext&, std::string const&,
                                                 DependencyData const&)
{
}

SystemBundle SystemBundleTransformDriver::operator()(SystemBundle const& bundle,
                                                     SystemBundleTransformContext& context) const
{
    if (!mInfo.condition(bundle, context))
        return bundle;
    SystemBundleTransformResult result = SystemBundleTransform(mInfo.transform)(bundle, context);
    // `finalize` is evaluated before `update` is entered, so a throw from it or from the transform
    // leaves no record.
    mInfo.update(context, mInfo.transform.name, {mInfo.transform.finalize(result.data)});
    // Names a member, which a plain return would copy.
    return std::move(result.bundle);
}

} // namespace mf::core
