/*
 * Runs the stages of the reduction on one system and carries the outcome through a bundle. A stage
 * that finds nothing to do, or cannot go on, gives an empty optional, and the system then comes
 * back as it went in. In a bundle, the references of a system to split variables of its instances
 * are replaced first, and only then is the system itself reduced. Both steps read what the
 * reduction of the subsystems left behind, so those results have to exist before their holder is
 * treated.
 */
#include "mfxform/scaling/Irhc.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/scaling/detail/IrhcStages.hpp"
#include "mfxform/values/SortValues.hpp"

namespace mf::core {
namespace {

using irhc::IrhcSubsystemData;

std::optional<SubsystemTransformResult> explicit_form(System const& system, ExpressionType const& types,
                                                      bool extend, bool dcfix)
{
    // An empty form leads to empty constraints, so the one test below covers both stages.
    auto const form = irhc::linear_form(system, types, extend, dcfix);
    auto const constraints = form ? irhc::hidden_constraints(*form, dcfix) : std::nullopt;
    if (!constraints)
        return std::nullopt;

    // The demotion must precede the equations, which take the Dot of the variables that it creates
    // for split states.
    irhc::Demotion const demotion = irhc::demote_states(*form, constraints->staysDifferential);
    auto const equations = irhc::explicit_equations(*form, *constraints, demotion);
    auto const rewritten = equations ? irhc::assemble(system, demotion, *equations) : std::nullopt;
    if (!rewritten)
        return std::nullopt;
    return SubsystemTransformResult{*rewritten, demotion.data};
}

/// An expression of a class, as the holder of an instance states it.
Expression seen_from_outside(SubsystemId const& instance, Expression const& e)
{
    // For example, a reference to p inside the class becomes a reference to p of this instance,
    // while the operations around it stay.
    return rewrite(e, Kind::Reference, [&](Expression const& reference, Rewriter&) -> Expression {
        return SubsystemValuePath(instance, reference.path());
    });
}

/// Gives the system an intermediate for each variable of an instance that was split, and refers to that.
System follow_split_variables(System const& system, SubsystemResults const& subsystems)
{
    auto factory = SecondaryVariableFactory::build(system, "subsys_value");
    HashMap<SubsystemValuePath, ValuePath> standIns;
    Rewriter redirect(Kind::SubsystemReference, [&](Expression const& e, Rewriter&) -> Expression {
        SubsystemValuePath const& path = e.subsystemPath();
        auto const& data = data_of_instance<IrhcSubsystemData>(system, subsystems, path.subsystemId());
        Expression const* replacement = data.interfaceReplacements.find(path.valuePath());
        if (!replacement)
            return e;
        // The test comes before the factory is called, because each call creates a further
        // intermediate. Two uses of the same variable of the same instance thus share one.
        if (!standIns.contains(path))
            standIns.emplace(path,
                             factory(Intermediate(seen_from_outside(path.subsystemId(), *replacement))));
        return standIns.at(path);
    });

    // The mapping has to run before the test, since it is what fills standIns.
    System const redirected = mapSystem(system, redirect);
    if (standIns.empty())
        return system;
    return redirected.withValues(SortValues{}(factory.incorporateCopy(redirected.values())));
}

} // namespace

SubsystemTransformResult Irhc::systemXform(System const& system, bool& changed,
                                           SubsystemTypes subsystemTypes) const
{
    // Cleared before the work starts, so that an exception leaves it false.
    changed = false;
    auto const rewritten =
        explicit_form(system, system_types(system, std::move(subsystemTypes), mProvider), mExtend, mDcfix);
    changed = rewritten.has_value();
    return rewritten.value_or(SubsystemTransformResult{system, IrhcSubsystemData{}});
}

SystemBundle Irhc::operator()(SystemBundle bundle, SystemBundleTransformContext& context, bool& changed) const
{
    changed = false;
    auto const step = [&](System const& system, ExpressionType const& types,
                          SubsystemResults const& subsystems) {
        auto const subsystemType = [&](SubsystemValuePath const& path) {
            // The parts of a split variable are new, so their types come from the subsystem's
            // results; other paths are left to the types of the bundle.
            auto const& data = data_of_instance<IrhcSubsystemData>(system, subsystems, path.subsystemId());
            Type const* ofPart = data.interfaceVariableTypes.find(path.valuePath());
            return ofPart ? *ofPart : types(Expression(path));
        };
        // A flag for this system alone, because systemXform overwrites the one it gets and would
        // lose the answer for earlier systems.
        bool isRewritten = false;
        auto result = systemXform(follow_split_variables(system, subsystems), isRewritten, subsystemType);
        changed = changed || isRewritten;
        return result;
    };
    return transform_bundle(bundle, context, {"Irhc"}, mProvider, step);
}

SystemBundle Irhc::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    bool changed = false;
    return (*this)(std::move(bundle), context, changed);
}

System Irhc::operator()(System const& system, bool& changed) const
{
    return systemXform(system, changed, {}).system;
}

System Irhc::operator()(System const& system) const
{
    bool changed = false;
    return (*this)(system, changed);
}

} // namespace mf::core
