/*
 * Carries constant arguments from the top system down through the classes. The operator orders the
 * classes, collects the top system's arguments in a table, and then for each class binds the
 * agreed constants, hoists it and adds the arguments of its own instances to the same table. A
 * last pass drops the arguments that have been bound. The order matters: when a class has its
 * turn, its users have already contributed, so its bindings are final.
 */
#include "mfxform/inlining/InlineBundleParameters.hpp"

#include "mfxform/frame/StrongComponents.hpp"
#include "mfxform/inlining/ParametricHoisting.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

#include <boost/config.hpp>
#include <boost/graph/exception.hpp>

#include <algorithm>

namespace mf::core {
namespace {

/// For each parameter of a class, the constant that all arguments so far agree on, if they do.
using Bindings = qvf::SequenceMap<ValuePath, std::optional<Constant>>;
using ArgumentTable = qvf::SequenceMap<ClassName, Bindings>;

/// Each class before those that it instantiates.
std::vector<ClassName> orderSubsystems(ClassMap const& classes)
{
    std::vector<ClassName> names;
    for (auto const& [name, system] : classes)
        names.push_back(name);
    std::sort(names.begin(), names.end());

    // Vertices are positions in the sorted `names`, which is why `lower_bound` can find them; an
    // edge leads from a class to one that it instantiates.
    Digraph instantiates(names.size());
    for (std::size_t user = 0; user < names.size(); ++user) {
        for (auto const& [id, instance] : classes.at(names[user]).subsystemInstances())
            if (classes.contains(instance.subsystemName()))
                instantiates[user].push_back(
                    std::lower_bound(names.begin(), names.end(), instance.subsystemName()) - names.begin());
        // Sorted for `binary_search`. A class that instantiates itself is still a component of one
        // vertex, so the count of components below would not reveal it.
        std::ranges::sort(instantiates[user]);
        if (std::ranges::binary_search(instantiates[user], user))
            throw boost::not_a_dag();
    }

    StrongComponents const components = strong_components(instantiates);
    if (components.size() != names.size())
        throw boost::not_a_dag();
    std::vector<ClassName> order;
    for (std::size_t k = names.size(); k-- > 0;)
        order.push_back(names[components.vertices[k]]);
    return order;
}

void evaluateInstanceArguments(ArgumentTable& table, System const& system, Provider const& provider)
{
    ExpressionType const types = system_types(system, provider);
    ExpressionVariability const variabilities = system_variabilities(system);
    ExpressionEvaluator const evaluate = constant_evaluator(system, provider);
    for (auto const& [id, instance] : system.subsystemInstances()) {
        // Makes an entry even for an instance without arguments; the later lookups with `at` rely
        // on it.
        Bindings& bindings = table[instance.subsystemName()];
        for (InstanceArgument const& argument : instance.initList()) {
            std::optional<Constant> constant;
            // No Constant can hold a tuple, so such a parameter stays one.
            if (variabilities(argument.value()) == Variability::Constant &&
                !types(argument.value()).isTuple())
                constant = evaluate(argument.value());
            // A disagreement is final: after 2, 2, 3 the entry is nullopt, and a further 2 differs
            // from that and leaves it so. An argument that is not constant counts as nullopt and
            // has the same effect.
            if (!bindings.insert(argument.name(), constant) && bindings.at(argument.name()) != constant)
                bindings.assign(argument.name(), std::nullopt);
        }
    }
}

System with_parameters_bound(System const& system, Bindings const& bindings)
{
    ValueMap values = system.values();
    for (auto const& [path, constant] : bindings)
        if (constant)
            values.assign(path, ConstantValue(*constant, values.at(path).get<Parameter>().origin()));
    return system.withValues(std::move(values));
}

System rewriteInstances(System const& system, ArgumentTable const& table)
{
    InstanceMap instances;
    for (auto const& [id, instance] : system.subsystemInstances()) {
        Bindings const& bindings = table.at(instance.subsystemName());
        Vector<InstanceArgument> remaining;
        for (InstanceArgument const& argument : instance.initList())
            if (!bindings.at(argument.name()))
                remaining.push_back(argument);
        instances.insert(id, instance.withInitList(std::move(remaining)));
    }
    return system.withSubsystemInstances(std::move(instances));
}

} // namespace

SystemBundle InlineBundleParameters::operator()(SystemBundle bundle, SystemBundleTransformContext&) const
{
    ClassMap classes = bundle.subsystems();
    std::vector<ClassName> const order = orderSubsystems(classes);

    ArgumentTable table;
    evaluateInstanceArguments(table, bundle.topSystem(), mProvider);
    // If the top system binds k to 2 and this class passes k + 1 on, the argument is constant once
    // k is bound, and the class below gets 3.
    for (ClassName const& name : order) {
        System const hoisted =
            ParametricHoisting(mProvider)(with_parameters_bound(classes.at(name), table.at(name)));
        evaluateInstanceArguments(table, hoisted, mProvider);
        classes.assign(name, hoisted);
    }

    // Waits for the complete table: after one user of a class has passed 2, another may still pass
    // 3, and then both must keep the argument.
    for (ClassName const& name : order)
        classes.assign(name, rewriteInstances(classes.at(name), table));
    return SystemBundle(rewriteInstances(bundle.topSystem(), table), std::move(classes));
}

} // namespace mf::core
