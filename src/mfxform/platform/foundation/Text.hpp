#pragma once

#include <string>
#include <string_view>

namespace qvf {

/// Text meant for people (notes, message arguments) is UTF-16; all 8-bit text is UTF-8.
using ustring = std::u16string;

/// Both conversions put U+FFFD in place of what is malformed.
std::string ustring_to_utf8_string(std::u16string_view text);
ustring utf8_string_to_ustring(std::string_view text);

/// The shortest text that reads back as the same number, whatever the locale.
std::string number_text(double number);

} // namespace qvf
