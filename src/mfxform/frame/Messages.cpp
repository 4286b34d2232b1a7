/*
 * Builds the transforms' messages and the exceptions that carry them. The record function alone
 * sets the catalogue prefix, and throwing goes through make_diagnostic, so thrown and returned
 * diagnostics have their causes attached alike.
 */
#include "mfxform/frame/Messages.hpp"

namespace mf::core {

qvf::Message xform_message(std::string_view id, qvf::MessageArguments arguments)
{
    return xform_record(id, std::move(arguments));
}

resource_core::BaseMsgID xform_record(std::string_view id, qvf::MessageArguments arguments)
{
    return {"quarvel:common:mf:system:xform", std::string(id), std::move(arguments)};
}

qvf::MessageException make_diagnostic(qvf::Message message, Notes const& notes, Causes const& causes)
{
    qvf::MessageException diagnostic(std::move(message));
    add_exception_causes(mapper_from(notes), causes, diagnostic);
    return diagnostic;
}

void throw_message(qvf::Message message, Notes const& notes, Causes const& causes)
{
    throw make_diagnostic(std::move(message), notes, causes);
}

} // namespace mf::core
