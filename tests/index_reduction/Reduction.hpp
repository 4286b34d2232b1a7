#pragma once

#include "mfxform/frame/Messages.hpp"
#include "mfxform/index_reduction/IndexReductionMessenger.hpp"
#include "mfxform/index_reduction/IndexReductionXform.hpp"
#include "support/HighIndexModels.hpp"
#include "support/Residuals.hpp"
#include "support/Testing.hpp"

#include <sstream>

namespace support {

/// The line that the messenger prints for a report.
inline std::string said(std::string const& id, qvf::MessageArguments arguments = {})
{
    EXPECT_NE(qvf::catalogue_text(id), "") << id << " has no text";
    return xform_message(id, std::move(arguments)).text();
}

inline std::string said_index(int index)
{
    return said("IndexReductionDifferentialIndex", {std::to_string(index)});
}

/// The lines that the messenger prints, at this level, during the action.
inline Strings reports_of(unsigned level, FunctionRef<void()> action)
{
    std::stringstream stream;
    IndexReductionMessenger::get() = {level, &stream};
    AtExit const reset([] { IndexReductionMessenger::get() = {}; });
    action();

    Strings lines;
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

inline IndexReductionXform xform_for(unsigned word)
{
    return {wave_provider(), IndexReductionOptions(word)};
}

struct Reduction {
    System input;
    System system;
    bool changed = false;
    Strings reports;
};

/// Runs the transform under a method word, with all reports on.
inline Reduction reduce(Model const& model, unsigned word)
{
    Reduction r{model.system()};
    r.reports = reports_of(2, [&] { r.system = xform_for(word)(r.input, r.changed); });
    if (!r.changed) {
        EXPECT_EQ(r.system, r.input);
    }
    return r;
}

} // namespace support
