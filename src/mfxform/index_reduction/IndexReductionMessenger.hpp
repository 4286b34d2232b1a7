#pragma once

#include "mfxform/platform/foundation/Message.hpp"

namespace mf::core {

/// The process-wide channel for the reports of index reduction, one line each. It is not guarded,
/// and keeps its settings between runs.
class IndexReductionMessenger {
public:
    /// The levels of reports: the outcome of a stage, and one line for each equation or variable.
    static constexpr unsigned summary = 0;
    static constexpr unsigned detail = 1;

    static IndexReductionMessenger& get();
    static void verbosePrint(qvf::Message const& message, unsigned reportLevel);

    bool prints(unsigned reportLevel) const { return stream && reportLevel < level; }

    void operator()(qvf::ustring const& text, unsigned reportLevel) const;
    void operator()(qvf::Message const& message, unsigned reportLevel) const;

    /// 0 prints nothing, 1 the summaries, and more than 1 the details too.
    unsigned level = 0;
    /// Not owned.
    std::ostream* stream = nullptr;
};

} // namespace mf::core

namespace quarvel::common::mf::system::xform {

struct IndexReductionFailDerivative : resource_core::BaseMsgID {
    IndexReductionFailDerivative();
};

struct IndexReductionPrintDiffEquation : resource_core::BaseMsgID {
    /// `derivative` has been differentiated `count` times, the last time from `source`.
    IndexReductionPrintDiffEquation(std::string derivative, std::string count, std::string source);
};

} // namespace quarvel::common::mf::system::xform
