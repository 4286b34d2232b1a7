/*
 * Runs an action and turns the exception that it throws into plain strings. A message exception
 * also yields its arguments and a text for each cause; another qvf exception yields its identifier
 * and what().
 */
#include "support/Failure.hpp"

namespace support {
namespace {

std::string cause_text(qvf::Exception const& cause)
{
    std::string text;
    if (auto const* worded = dynamic_cast<qvf::MessageException const*>(&cause)) {
        text = worded->message().id().name + '(';
        // The exchange gives "" before the first argument and ", " from then on: "ID(a, b)".
        char const* separator = "";
        for (std::string const& argument : worded->message().argumentTexts())
            text += std::exchange(separator, ", ") + argument;
        text += ')';
    }
    if (cause.numObjects() > 0)
        text += (text.empty() ? "at " : " at ") + cause.object(0).description;
    return text;
}

} // namespace

Failure failure_of(FunctionRef<void()> action)
{
    // MessageException is caught first, as the handler for qvf::Exception would drop its arguments
    // and causes.
    try {
        action();
        return {};
    } catch (qvf::MessageException const& exception) {
        Failure failure{
            exception.message().id().name, exception.message().argumentTexts(), {}, exception.what()};
        for (std::size_t i = 0; i < exception.numCauses(); ++i)
            failure.causes.push_back(cause_text(exception.cause(i)));
        return failure;
    } catch (qvf::Exception const& exception) {
        return {exception.id(), {}, {}, exception.what()};
    }
}

} // namespace support
