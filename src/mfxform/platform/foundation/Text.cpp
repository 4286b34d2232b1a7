/*
 * Converts between UTF-8 and UTF-16 through one decode-and-encode loop, and prints numbers.
 */
#include "mfxform/platform/foundation/Text.hpp"

#include <boost/locale/utf.hpp>

#include <charconv>
#include <iterator>

namespace qvf {
namespace {

template <class To, class From>
std::basic_string<To> transcode(std::basic_string_view<From> text)
{
    namespace utf = boost::locale::utf;
    constexpr utf::code_point replacement = 0xFFFD;

    std::basic_string<To> result;
    result.reserve(text.size());
    for (auto next = text.begin(); next != text.end();) {
        auto const start = next;
        utf::code_point point = utf::utf_traits<From>::decode(next, text.end());
        if (point == utf::illegal || point == utf::incomplete) {
            point = replacement;
            // A failed decode may have consumed several units, so go on one unit after the start:
            // the bytes E2 82 41 give U+FFFD twice, then A.
            next = start + 1;
        }
        utf::utf_traits<To>::encode(point, std::back_inserter(result));
    }
    return result;
}

} // namespace

std::string ustring_to_utf8_string(std::u16string_view text)
{
    return transcode<char>(text);
}

ustring utf8_string_to_ustring(std::string_view text)
{
    return transcode<char16_t>(text);
}

std::string number_text(double number)
{
    // Shortest forms need at most 24 characters, as -2.2250738585072014e-308 does, so the
    // conversion cannot run out of room.
    char buffer[32];
    return {buffer, std::to_chars(buffer, std::end(buffer), number).ptr};
}

} // namespace qvf
