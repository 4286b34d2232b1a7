/*
 * Interns texts, so that equal ones share an entry, and splits and joins dotted names. Each piece
 * of a dotted name passes through the `ZtId` constructor, which refuses empty ones.
 */
#include "mfxform/platform/foundation/ZtId.hpp"

#include "mfxform/platform/foundation/Exception.hpp"
#include "mfxform/platform/foundation/InternTable.hpp"

#include <ostream>

namespace qvf {

TableString::TableString(std::string_view text)
{
    // Empty text keeps the null entry, so it equals a default-constructed `TableString` and hashes
    // to 0.
    if (text.empty())
        return;
    std::size_t const hash = Hash{}(text);
    mEntry = InternTable<Entry>::intern(
        hash, [&](Entry const& entry) { return entry.text == text; },
        [&] {
            return Entry{std::string(text), hash};
        });
}

std::ostream& operator<<(std::ostream& out, TableString text)
{
    return out << text.view();
}

ZtId::ZtId(std::string_view text) : TableString(text)
{
    if (text.empty() || text.find('.') != text.npos)
        throw MessageException(platform_message("InvalidIdentifier", {std::string(text)}));
}

SharedVector<ZtId> detail::parse_ids(std::string_view dotted)
{
    SharedVector<ZtId> ids;
    if (dotted.empty())
        return ids;
    for (std::size_t dot = dotted.find('.'); dot != dotted.npos; dot = dotted.find('.')) {
        ids.emplace_back(dotted.substr(0, dot));
        dotted.remove_prefix(dot + 1);
    }
    // What follows the last dot, or the whole name if it has none. For "a." this is empty, so the
    // call throws.
    ids.emplace_back(dotted);
    return ids;
}

std::string detail::join_ids(SharedVector<ZtId> const& ids)
{
    std::string dotted;
    // No identifier is empty, so `dotted` is empty only before the first one, which thus gets no
    // dot.
    for (ZtId const id : ids)
        dotted.append(dotted.empty() ? "" : ".").append(id.view());
    return dotted;
}

void detail::id_path_too_short(std::size_t least, std::size_t count)
{
    throw MessageException(
        platform_message("IdPathTooShort", {std::to_string(least), std::to_string(count)}));
}

} // namespace qvf
