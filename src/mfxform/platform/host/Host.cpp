/*
 * Holds the host's process-wide state and the functions that read and change it: three flags, plus
 * one instrument manager and one warning service, each created on first use. Preformatted text is
 * first made into a Message and then goes to the handler the same way as any other warning.
 */
#include "mfxform/platform/host/Host.hpp"

#include <atomic>
#include <iostream>

namespace {

bool innerLoopMode = false;
bool innerLoopOnlyWarns = false;
std::atomic<bool> indexWasReduced = false;

} // namespace

namespace qvf {

void InstrumentManager::run(BasicZtIdPath<1> const& name, std::function<void()> const& step) const
{
    // The local copy shares ownership, so the running hook stays alive even if the step installs
    // another one.
    std::shared_ptr<Hook const> const hook = mHook;
    (*hook)(name, step);
}

InstrumentManager& get_InstrumentManager()
{
    static InstrumentManager manager;
    return manager;
}

Warning::Warning() : mHandler([](Message const& message) { std::cerr << "Warning: " << message << '\n'; }) {}

Warning& Warning::get()
{
    static Warning service;
    return service;
}

void Warning::issueWarning(Message const& message) const
{
    // Calling an empty std::function would throw, so an empty handler drops the message here.
    if (mHandler)
        mHandler(message);
}

void Warning::issuePreformattedWarning(MessageId id, ustring const& text) const
{
    issueWarning(Message::preformatted(std::move(id), text));
}

} // namespace qvf

bool mc_get_inner_loop()
{
    return innerLoopMode;
}

void mc_set_inner_loop(bool innerLoop)
{
    innerLoopMode = innerLoop;
}

bool mc_get_inner_loop_warning()
{
    return innerLoopOnlyWarns;
}

void mc_set_inner_loop_warning(bool onlyWarn)
{
    innerLoopOnlyWarns = onlyWarn;
}

namespace diagnostics::core {

bool ScalableBuildPatternReport::indexRedux()
{
    return indexWasReduced;
}

void ScalableBuildPatternReport::setIndexRedux(bool reduced)
{
    indexWasReduced = reduced;
}

} // namespace diagnostics::core
