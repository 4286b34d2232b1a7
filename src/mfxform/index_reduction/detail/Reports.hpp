#pragma once

#include "mfxform/frame/Messages.hpp"
#include "mfxform/index_reduction/IndexReductionMessenger.hpp"
#include "mfxform/platform/expr/Output.hpp"
#include "mfxform/platform/expr/Tags.hpp"

namespace mf::core::index_reduction {

/// Reports the outcome of a stage.
inline void report(std::string_view id, qvf::MessageArguments arguments = {})
{
    IndexReductionMessenger::verbosePrint(xform_message(id, std::move(arguments)),
                                          IndexReductionMessenger::summary);
}

/// Ask before putting a detail into words: the text of an equation can be very long.
inline bool wants_details()
{
    return IndexReductionMessenger::get().prints(IndexReductionMessenger::detail);
}

inline void report_detail(qvf::Message const& message)
{
    IndexReductionMessenger::verbosePrint(message, IndexReductionMessenger::detail);
}

inline std::string equation_text(Expression const& e)
{
    return to_string(strip_tags(e));
}

/// A detail whose one argument is an equation.
inline void report_equation(std::string_view id, Expression const& e)
{
    if (wants_details())
        report_detail(xform_message(id, {equation_text(e)}));
}

/// If any equations are at fault for their conditionals, reports the summary and then each of them.
inline void report_conditional_equations(std::string_view id, Expressions const& equations)
{
    if (!equations.empty())
        report(id);
    for (Expression const& e : equations)
        report_equation("IndexReductionFailConditional", e);
}

} // namespace mf::core::index_reduction
