/*
 * Makes interned value paths and writes them as text in two forms. A path keeps its hash and a
 * pointer to the table's entry for its container and tail, and equality compares only the
 * pointers. Both text forms share the container prefix and differ in where the cell index goes:
 * for container "c", name "x" and index 2 they are "c.{2}x" and "c.x{2}".
 */
#include "mfxform/platform/lang/ValuePath.hpp"

#include "mfxform/platform/foundation/InternTable.hpp"

#include <ostream>

namespace lang::core {
namespace {

std::string index_text(ValueTail const& tail)
{
    return tail.index() ? '{' + std::to_string(*tail.index()) + '}' : std::string();
}

std::string container_prefix(ValuePath const& path)
{
    return path.head().empty() ? std::string() : path.head().str() + '.';
}

std::string user_text(ValueTail const& tail)
{
    return std::string(tail.name()) + index_text(tail);
}

std::string user_text(ValuePath const& path)
{
    return container_prefix(path) + user_text(path.tail());
}

// Kept once, so that default construction copies a hash and a pointer and does not search the
// table.
ValuePath const& empty_path()
{
    static ValuePath const path{ContainerPath(), ValueTail()};
    return path;
}

} // namespace

ValuePath::ValuePath() : ValuePath(empty_path()) {}

// `mHash` is declared before `mEntry` and so is ready when the table look-up uses it. The
// predicate compares head and tail in full, so paths whose hashes collide still get separate
// entries.
ValuePath::ValuePath(ContainerPath head, ValueTail const& tail)
    : mHash(qvf::hash_of(head, tail)),
      mEntry(qvf::InternTable<Entry>::intern(
          mHash, [&](Entry const& entry) { return entry.head == head && entry.tail == tail; },
          [&] {
              return Entry{head, tail, mHash};
          }))
{
}

ValuePath ValuePath::withSuffix(std::string_view suffix) const
{
    // The suffix goes on the bare name, before the index is put back: "x{2}" with "_s" gives
    // "x_s{2}".
    return {head(), ValueTail(std::string(tail().name()).append(suffix), tail().index())};
}

std::string to_string(ValueTail const& tail)
{
    return index_text(tail).append(tail.name());
}

std::string to_string(ValuePath const& path)
{
    return container_prefix(path) + to_string(path.tail());
}

qvf::ustring to_user_string(ValueTail const& tail)
{
    return qvf::utf8_string_to_ustring(user_text(tail));
}

qvf::ustring to_user_string(ValuePath const& path)
{
    return qvf::utf8_string_to_ustring(user_text(path));
}

std::ostream& operator<<(std::ostream& out, ValueTail const& tail)
{
    return out << user_text(tail);
}

std::ostream& operator<<(std::ostream& out, ValuePath const& path)
{
    return out << user_text(path);
}

} // namespace lang::core
