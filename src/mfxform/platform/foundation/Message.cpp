/*
 * Puts messages into words. The modeller's own text comes first, then the catalogue's pattern with
 * its slots filled, and last the bare ID with its arguments. Arguments of each kind are turned
 * into UTF-8 before they are inserted.
 */
#include "mfxform/platform/foundation/Message.hpp"

#include <ostream>

namespace qvf {
namespace {

struct ArgumentText {
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(std::string const& text) const { return text; }
    std::string operator()(ustring const& text) const { return ustring_to_utf8_string(text); }
};

std::string fill_slots(std::string_view pattern, std::vector<std::string> const& arguments)
{
    std::string text;
    while (!pattern.empty()) {
        // Slots have a single digit. A character below '0' becomes a huge number in the cast and
        // fails the same test as an index that is too high. With two arguments, "{2}" is therefore
        // copied as it stands.
        bool const isSlot = pattern.size() >= 3 && pattern[0] == '{' && pattern[2] == '}' &&
                            static_cast<std::size_t>(pattern[1] - '0') < arguments.size();
        if (isSlot)
            text += arguments[pattern[1] - '0'];
        else
            text += pattern[0];
        // Only the pattern is scanned, so braces inside an inserted argument stay literal.
        pattern.remove_prefix(isSlot ? 3 : 1);
    }
    return text;
}

} // namespace

Message Message::preformatted(MessageId id, ustring const& text)
{
    Message message({std::move(id.catalogue), std::move(id.name), {}});
    message.mOwnText = ustring_to_utf8_string(text);
    return message;
}

std::vector<std::string> Message::argumentTexts() const
{
    std::vector<std::string> texts;
    for (auto const& argument : arguments())
        texts.push_back(std::visit(ArgumentText{}, argument));
    return texts;
}

std::string Message::text() const
{
    // Returned without filling slots, so braces in the modeller's text survive. An empty text
    // falls through to the catalogue.
    if (!mOwnText.empty())
        return mOwnText;
    if (std::string_view const pattern = catalogue_text(mRecord.id); !pattern.empty())
        return fill_slots(pattern, argumentTexts());

    // ID "X" with the arguments 3 and "a" gives "X: 3, a"; without arguments it gives just "X".
    std::string text = mRecord.id;
    char const* separator = ": ";
    for (std::string const& argument : argumentTexts()) {
        text += separator + argument;
        separator = ", ";
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, Message const& message)
{
    return out << message.text();
}

Message platform_message(std::string_view id, MessageArguments arguments)
{
    return Message({"quarvel:common:mf:platform", std::string(id), std::move(arguments)});
}

} // namespace qvf
