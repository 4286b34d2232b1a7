#pragma once

// The process-wide settings that belong to the host. None is guarded: set them before transforms run.

#include "mfxform/platform/foundation/Message.hpp"
#include "mfxform/platform/foundation/ZtId.hpp"

#include <functional>

namespace qvf {

/// Holds the hook through which the pipelines run each of their steps.
class InstrumentManager {
public:
    /// Is given a step's dotted name and the step. It should run the step once, let its exceptions
    /// pass, and not keep it.
    using Hook = std::function<void(BasicZtIdPath<1> const&, std::function<void()> const&)>;

    /// Initially a hook that just runs the step. With an empty hook a pipeline throws
    /// std::bad_function_call.
    Hook const& instrument() const { return *mHook; }
    void instrument(Hook hook) { mHook = std::make_shared<Hook>(std::move(hook)); }

    /// Hands a step to the hook, which may replace itself meanwhile.
    void run(BasicZtIdPath<1> const& name, std::function<void()> const& step) const;

private:
    std::shared_ptr<Hook const> mHook =
        std::make_shared<Hook>([](BasicZtIdPath<1> const&, std::function<void()> const& step) { step(); });
};

InstrumentManager& get_InstrumentManager();

/// Where warnings go: initially to standard error; with an empty handler, nowhere.
class Warning {
public:
    using Handler = std::function<void(Message const&)>;

    static Warning& get();

    Handler const& handler() const { return mHandler; }
    void handler(Handler handler) { mHandler = std::move(handler); }

    void issueWarning(Message const& message) const;
    void issuePreformattedWarning(MessageId id, ustring const& text) const;

private:
    Warning();

    Handler mHandler;
};

} // namespace qvf

/// Whether the simulator handles events in an inner loop, so that the pipelines keep them.
/// Initially false.
bool mc_get_inner_loop();
void mc_set_inner_loop(bool innerLoop);

/// Whether a nonlinear event predicate in inner-loop mode is only a warning. Initially false.
bool mc_get_inner_loop_warning();
void mc_set_inner_loop_warning(bool onlyWarn);

namespace diagnostics::core {

struct ScalableBuildPatternReport {
    /// Set once index reduction has changed a system. Only the host clears it.
    static bool indexRedux();
    static void setIndexRedux(bool reduced);
};

} // namespace diagnostics::core
