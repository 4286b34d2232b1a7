#pragma once

#include "mfxform/platform/host/Host.hpp"
#include "mfxform/platform/system/BundleTransform.hpp"

namespace mf::core::drivers {

/// Runs the steps of a pipeline on its working bundle, each through the host's instrumentation hook.
/// A step is given as a function that makes the checker or transform, so that options are read when
/// the step runs.
class Steps {
public:
    Steps(SystemBundle& bundle, SystemBundleTransformContext& context) : mBundle(bundle), mContext(context) {}

    static void run(std::string_view name, std::function<void()> const& step)
    {
        qvf::get_InstrumentManager().run(name, step);
    }

    template <class MakeChecker>
    void check(std::string_view name, MakeChecker make)
    {
        run(name, [&] { make()(mBundle, mContext); });
    }

    /// `results` are further arguments of the transform's bundle entry. The transform gets a copy, which
    /// costs O(1), and its result replaces the working bundle only once it has returned: a hook that
    /// swallows a step's exception leaves the pipeline with the model as it was before that step.
    template <class MakeTransform, class... Results>
    void transform(std::string_view name, MakeTransform make, Results&... results)
    {
        run(name, [&] { mBundle = make()(SystemBundle(mBundle), mContext, results...); });
    }

private:
    SystemBundle& mBundle;
    SystemBundleTransformContext& mContext;
};

} // namespace mf::core::drivers
