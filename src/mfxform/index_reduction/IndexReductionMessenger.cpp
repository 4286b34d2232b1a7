/*
 * Sends index reduction's messages to the stream of a single shared messenger, subject to a report
 * level, and builds two of the message IDs from their records. Messages are formatted to text
 * first and then printed by the overload for text.
 */
#include "mfxform/index_reduction/IndexReductionMessenger.hpp"

#include "mfxform/frame/Messages.hpp"

#include <ostream>

namespace mf::core {

IndexReductionMessenger& IndexReductionMessenger::get()
{
    // Constructed at the first call, and by one thread only if several arrive at once.
    static IndexReductionMessenger messenger;
    return messenger;
}

void IndexReductionMessenger::verbosePrint(qvf::Message const& message, unsigned reportLevel)
{
    get()(message, reportLevel);
}

void IndexReductionMessenger::operator()(qvf::ustring const& text, unsigned reportLevel) const
{
    if (prints(reportLevel))
        *stream << qvf::ustring_to_utf8_string(text) << '\n';
}

void IndexReductionMessenger::operator()(qvf::Message const& message, unsigned reportLevel) const
{
    // The text overload tests the level again; testing it here too spares the formatting of a
    // message that would not be printed.
    if (prints(reportLevel))
        (*this)(message.formattedMessage(), reportLevel);
}

} // namespace mf::core

namespace quarvel::common::mf::system::xform {

using ::mf::core::xform_record;

IndexReductionFailDerivative::IndexReductionFailDerivative()
    : BaseMsgID(xform_record("IndexReductionFailDerivative"))
{
}

IndexReductionPrintDiffEquation::IndexReductionPrintDiffEquation(std::string derivative, std::string count,
                                                                 std::string source)
    : BaseMsgID(xform_record("IndexReductionPrintDiffEquation",
                             {std::move(derivative), std::move(count), std::move(source)}))
{
}

} // namespace quarvel::common::mf::system::xform
