/*
 * Turns a bundle into its frequency-time form in two stages. After Irhc, first_pass gathers the
 * base frequency, the domain marks and the equation facts of the systems, and the marks are
 * propagated between them. Only then is each system rewritten by post_propagate, which looks up
 * its own entries in that analysis. A rewritten system returns the paths of its time-domain
 * interface variables, which the systems that use it need for their own rewriting.
 */
#include "mfxform/freqtime/PhasorBasic.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/freqtime/detail/Passes.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/scaling/Irhc.hpp"

namespace mf::core {
namespace {

using TimeInterfaceValues = ClassTimeValues::mapped_type;

/// Points at the intermediates that the modeller may have meant as sources.
[[noreturn]] void missing_source(SystemBundle const& bundle)
{
    qvf::MessageException onlyEliminated(xform_message("OnlyEliminatedSinusoidalSourcesFound"));
    SystemBundleTransformContext context;
    check_bundle(bundle, context, unrecorded(), [&](System const& system) {
        // Without values it follows no reference.
        ExpressionPredicate const holdsSinusoid = holding(ExpressionPredicate(is_sinusoid), ValueMap());
        for (auto const& [path, value] : system.values()) {
            // An intermediate that merely refers to another one with a sine is passed over, so the
            // cause points at the place where the sine is written.
            if (!value.is<Intermediate>() || !holdsSinusoid(*value.definition()))
                continue;
            qvf::MessageException cause(
                xform_message("EliminatedSinusoidalVariable", {to_user_string(path.tail())}));
            annotate_exception(mapper_from(system.notes()), value.get<Intermediate>().origin(), cause);
            onlyEliminated.addCause(cause);
        }
    });
    // Without a candidate there is nothing to point at, so the plain message is thrown.
    if (onlyEliminated.numCauses() == 0)
        throw_message(xform_message("NoSinusoidalSourcesFound"));
    throw std::move(onlyEliminated);
}

void check_sensors(freqtime::Analysis const& analysis)
{
    // Windows are compared as frequencies: a window of 0.02 is matched as 1 / 0.02 = 50 against
    // the base frequency.
    for (auto const& entry : analysis.varEqnInfos)
        for (double const period : entry.second.integPeriods)
            if (!freqtime::matches_frequency(analysis.baseFrequency, 1 / period))
                throw_message(xform_message("InconsistentSensorBaseFrequency"));
}

InstanceMaps instance_maps(SystemBundle const& bundle, TimeFreqInfos const& systems)
{
    InstanceMaps maps;
    for (auto const& entry : systems) {
        InstanceClasses& classes = maps[entry.first];
        for (auto const& [id, instance] : bundle.system(entry.first).subsystemInstances())
            classes.insert(id, instance.subsystemName());
    }
    return maps;
}

// This must be given the rewritten system, because mark_variables is what adds timeFlag to the
// variables marked as time domain.
TimeInterfaceValues time_interface_values(System const& system)
{
    TimeInterfaceValues paths;
    for (auto const& [path, value] : system.values())
        if (auto const* variable = value.getIf<Continuous>())
            if (hasFlag(*variable, MFFlagStrings::timeFlag()) &&
                hasFlag(*variable, MFFlagStrings::interfaceFlag()))
                paths.insert(path);
    return paths;
}

} // namespace

SystemBundle PhasorBasic::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    bundle = Irhc(mProvider, /*extend=*/false, /*dcfix=*/true)(std::move(bundle), context);
    ExpressionTypeBundle const types = system_bundle_types(bundle, mProvider);

    freqtime::Analysis analysis = freqtime::first_pass(bundle, types);
    // Zero stands for "no source found". It has to be caught here, because post_propagate divides
    // by the base frequency.
    if (analysis.baseFrequency == 0)
        missing_source(bundle);
    check_sensors(analysis);
    // This updates the marks in place, and the lambda below reads them by reference, so it must
    // come before the transform.
    time_freq_propagate(analysis.timeFreqInfos, instance_maps(bundle, analysis.timeFreqInfos));

    auto const rewrite = [&](System const& system, SystemPath const& path, SubsystemResults const& results,
                             DependencyContext const&) {
        ClassTimeValues classTimeValues;
        // Gathers what the subsystems returned from this same lambda, keyed by class name; it
        // tells which subsystem references belong to the time domain.
        for (auto const& [name, data] : results)
            classTimeValues.insert(name, data.get<TimeInterfaceValues>());
        System const rewritten = freqtime::post_propagate(
            system, classTimeValues, analysis.timeFreqInfos.at(path), analysis.varEqnInfos.at(path),
            analysis.baseFrequency, types(path), mForDiagnostics);
        return SubsystemTransformResult{rewritten, time_interface_values(rewritten)};
    };
    return SystemBundleTransform({rewrite, {}, {}})(bundle, context).bundle;
}

System PhasorBasic::operator()(System const& system) const
{
    SystemBundleTransformContext context;
    return (*this)(SystemBundle(system), context).topSystem();
}

} // namespace mf::core
