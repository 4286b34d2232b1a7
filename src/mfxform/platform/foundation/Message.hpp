#pragma once

#include "mfxform/platform/foundation/Text.hpp"

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace resource_core {

/// A message before it is put into words: its catalogue, its ID there, and its arguments.
struct BaseMsgID {
    using Argument = std::variant<std::int64_t, std::string, qvf::ustring>;

    std::string catalogue;
    std::string id;
    std::vector<Argument> arguments;

    friend bool operator==(BaseMsgID const&, BaseMsgID const&) = default;
};

} // namespace resource_core

namespace qvf {

using MessageArguments = std::vector<resource_core::BaseMsgID::Argument>;

struct MessageId {
    std::string catalogue;
    std::string name;

    /// "catalogue:name"
    std::string str() const { return catalogue.empty() ? name : catalogue + ':' + name; }

    friend std::strong_ordering operator<=>(MessageId const&, MessageId const&) = default;
};

class Message {
public:
    Message(resource_core::BaseMsgID record) : mRecord(std::move(record)) {}

    /// A message whose words the modeller chose, such as that of an assert.
    static Message preformatted(MessageId id, ustring const& text);

    MessageId id() const { return {mRecord.catalogue, mRecord.id}; }
    MessageArguments const& arguments() const { return mRecord.arguments; }

    /// Each argument as UTF-8, whatever its kind.
    std::vector<std::string> argumentTexts() const;

    /// The catalogue's text with the arguments filled in; for an ID that has no text, the ID and
    /// the arguments.
    std::string text() const;
    ustring formattedMessage() const { return utf8_string_to_ustring(text()); }

    friend bool operator==(Message const&, Message const&) = default;

private:
    resource_core::BaseMsgID mRecord;
    std::string mOwnText;
};

std::ostream& operator<<(std::ostream& out, Message const& message);

/// A message of the platform's own catalogue.
Message platform_message(std::string_view id, MessageArguments arguments = {});

/// The English text of a message ID, with {0}, {1}, ... for its arguments; empty if it has none.
std::string_view catalogue_text(std::string_view id);

} // namespace qvf
