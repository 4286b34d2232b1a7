#pragma once

#include "mfxform/platform/system/System.hpp"
#include "mfxform/platform/units/Units.hpp"

namespace mf::core {

/// The RF pipeline, for one system that has passed BasicXform and has no events.
///
/// It turns transfer functions and delays into variables of the complex and the delay domain, then
/// scales, eliminates, regularises and removes hidden linear constraints. It is not instrumented.
class KorvoXform {
public:
    explicit KorvoXform(Provider provider = {}) : mProvider(std::move(provider)) {}

    System operator()(System system) const;

    /// For the units of branch observables. It must outlive the pipeline.
    unit_manager::Context const& unitContext() const { return *mUnitContext; }
    void unitContext(unit_manager::Context const& context) { mUnitContext = &context; }

private:
    Provider mProvider;
    unit_manager::Context const* mUnitContext = &unit_manager::DefaultContext::get();
};

} // namespace mf::core
