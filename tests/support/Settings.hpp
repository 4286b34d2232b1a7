/*
 * Changes process-wide settings and puts them back through a guard object whose destructor runs a
 * stored action. Each guard must be kept in a named variable for as long as the setting should
 * last; an unnamed one would end the setting at once. Guards in one scope end in reverse order, so
 * a later one that restores an earlier handler does so before the earlier one ends.
 */
#pragma once

// Process-wide settings, changed for one scope.

#include "mfxform/index_reduction/IndexReductionMessenger.hpp"
#include "mfxform/index_reduction/IndexReductionMethod.hpp"
#include "mfxform/platform/host/Host.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace support {

using namespace mf::core;

/// Runs an action when the scope ends.
class AtExit {
public:
    explicit AtExit(std::function<void()> action) : mAction(std::move(action)) {}
    // A copy would run the action twice. The functions below can still return a guard by value, as
    // it is built in place.
    AtExit(AtExit const&) = delete;
    AtExit& operator=(AtExit const&) = delete;
    ~AtExit() { mAction(); }

private:
    std::function<void()> mAction;
};

// Afterwards both flags are off, whatever they were before.
[[nodiscard]] inline AtExit inner_loop_mode(bool onlyWarn = false)
{
    mc_set_inner_loop(true);
    mc_set_inner_loop_warning(onlyWarn);
    return AtExit([] {
        mc_set_inner_loop(false);
        mc_set_inner_loop_warning(false);
    });
}

// The handler keeps a reference, so `warnings` must outlive the guard. Meanwhile the previous
// handler receives nothing.
[[nodiscard]] inline AtExit collecting_warnings(std::vector<qvf::Message>& warnings)
{
    auto const before = qvf::Warning::get().handler();
    qvf::Warning::get().handler([&warnings](qvf::Message const& message) { warnings.push_back(message); });
    return AtExit([before] { qvf::Warning::get().handler(before); });
}

// The earlier hook is read before it is replaced.
[[nodiscard]] inline AtExit instrumented_by(qvf::InstrumentManager::Hook hook)
{
    auto const before = qvf::get_InstrumentManager().instrument();
    qvf::get_InstrumentManager().instrument(std::move(hook));
    return AtExit([before] { qvf::get_InstrumentManager().instrument(before); });
}

/// Also silences the reports that a pipeline has switched on.
[[nodiscard]] inline AtExit index_reduction_word(unsigned word)
{
    IndexReductionMethod* const method = IndexReductionMethod::getInstance();
    method->set(word);
    return AtExit([method] {
        // Goes back to the default word, not to the one set before.
        method->set(method->def());
        IndexReductionMessenger::get() = {};
    });
}

/// A context in which these transforms count as having run.
inline SystemBundleTransformContext context_after(std::vector<std::string> const& transforms)
{
    SystemBundleTransformContext context;
    for (std::string const& name : transforms)
        context.dependencyContext().insert(name, {});
    return context;
}

} // namespace support
