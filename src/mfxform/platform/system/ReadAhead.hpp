#pragma once

// A large system is far bigger than the cache, and a pass that goes through it node by node waits for
// one miss after the other. Fetching the nodes of many records together lets those misses overlap.

#include "mfxform/platform/system/System.hpp"

#include <functional>
#include <type_traits>

namespace mf::core {
namespace detail {

class NodeFetcher {
public:
    static constexpr std::ptrdiff_t recordsAtOnce = 32;

    explicit NodeFetcher(KindSet wanted) : mWanted(wanted) {}

    /// Asks for what a record holds apart from itself, before `add` reads it.
    void touch(auto const&) {}
    void touch(ValueMap::value_type const& entry)
    {
        if (entry.second.contains(mWanted))
            entry.second.prefetch();
    }
    /// The predicate lies in the body of the event, so its address needs no read of the body.
    void touch(Event const& tree) { __builtin_prefetch(&tree.predicate()); }

    void add(auto const& record) { record.contains(mWanted) ? push(record.expression()) : void(); }
    void add(ValueMap::value_type const& entry);
    void add(ObservableMap::value_type const& entry);
    void add(InstanceMap::value_type const&) {}
    void add(Event const& tree);
    void add(std::optional<Expression> const& e) { e ? push(*e) : void(); }
    void add(Assert const& check) { check.contains(mWanted) ? push(check.pred()) : void(); }

    /// Goes down level by level, as far as its queue holds out. Given `values`, it also fetches the
    /// entries that the references name and, if `intoDefinitions`, goes on into the definitions of the
    /// intermediates among them.
    void fetch(ValueMap const* values, bool intoDefinitions);

    /// Fetches what freeing these equations reads: their roots and, level by level, the operands of
    /// each node that no other owner shares, since those die with the roots. It ignores the kinds.
    void fetchDying(std::span<Equation const> equations);

private:
    static constexpr std::size_t capacity = 24 * recordsAtOnce;

    /// Fetches what the queue holds, level by level, and leaves the references at its front: tells
    /// how many there are.
    std::size_t walk();

    /// Fetches the entries of the references at the front of the queue, then walks the definitions of
    /// the intermediates among them in place of what the queue held. Tells how many references those have.
    std::size_t walkDefinitions(ValueMap const& values, std::size_t references);

    void push(Expression const& e)
    {
        if (mSize == capacity)
            return;
        e.prefetch();
        mQueue[mSize++] = &e;
    }

    KindSet mWanted;
    std::size_t mSize = 0;
    Expression const* mQueue[capacity];
};

template <class Record, class Project = std::identity>
void fetch_batch(std::span<Record const> records, KindSet wanted, ValueMap const* values,
                 Project project = {})
{
    NodeFetcher fetcher(wanted);
    for (Record const& record : records)
        fetcher.touch(std::invoke(project, record));
    for (Record const& record : records)
        fetcher.add(std::invoke(project, record));
    // A pass over the value map comes to the definitions in their own turn.
    using Fetched = std::remove_cvref_t<std::invoke_result_t<Project, Record const&>>;
    fetcher.fetch(values, !std::is_same_v<Fetched, ValueMap::value_type>);
}

} // namespace detail

/// For a loop over a part of a system: call it with each record, an element of `records`, before
/// handling that. It changes nothing but speed. Only what holds a `wanted` kind is fetched; given
/// `values`, so are the entries that the references name and, unless the records are that map's own,
/// the definitions of the intermediates among them. Records of another kind can give the part of a
/// system that they hold through `project`.
template <class Records, class Record, class Project = std::identity>
void read_ahead(Records const& records, Record const& current, KindSet wanted = anyKind,
                ValueMap const* values = nullptr, Project project = {})
{
    constexpr std::ptrdiff_t batch = detail::NodeFetcher::recordsAtOnce;
    std::ptrdiff_t const position = &current - &*records.begin();
    if (position % batch != 0 || records.size() < batch)
        return;
    detail::fetch_batch(std::span(&current, std::min(batch, std::ssize(records) - position)), wanted, values,
                        project);
}

/// The same for a loop that goes from the last record to the first.
template <class Records, class Record>
void read_ahead_backwards(Records const& records, Record const& current, KindSet wanted = anyKind,
                          ValueMap const* values = nullptr)
{
    constexpr std::ptrdiff_t batch = detail::NodeFetcher::recordsAtOnce;
    std::ptrdiff_t const position = &current - &*records.begin();
    if ((position % batch != batch - 1 && position + 1 != std::ssize(records)) || records.size() < batch)
        return;
    detail::fetch_batch(std::span(&current - position % batch, position % batch + 1), wanted, values);
}

/// For a loop that reads memory beside each entry of a map: calls `fetch` with the entry `distance`
/// places after the one at `position`, if there is one, so that its misses overlap with the work on
/// this one. It changes nothing but speed.
template <class Entries, class Fetch>
void fetch_ahead(Entries const& entries, std::size_t position, std::size_t distance, Fetch&& fetch)
{
    if (position + distance < entries.size())
        fetch(entries.nth(position + distance));
}

/// For a loop over items that lead to memory elsewhere: calls `work` with each item, once `fetchFar`
/// and then `fetchNear` have asked the cache for what it reads, 16 and 8 items ahead, so that the
/// misses of many items overlap. `fetchNear` may read what `fetchFar` fetched. The fetches change
/// nothing but speed.
template <class Item>
void with_read_ahead(std::vector<Item> const& items, auto fetchFar, auto fetchNear, auto work)
{
    constexpr std::size_t near = 8;
    constexpr std::size_t far = 2 * near;
    std::size_t const count = items.size();
    for (std::size_t k = 0; k < std::min(far, count); ++k)
        fetchFar(items[k]);
    for (std::size_t k = 0; k < std::min(near, count); ++k)
        fetchNear(items[k]);
    for (std::size_t k = 0; k < count; ++k) {
        if (k + far < count)
            fetchFar(items[k + far]);
        if (k + near < count)
            fetchNear(items[k + near]);
        work(items[k]);
    }
}

/// For a loop that types or analyses the equations of a system.
inline void read_ahead(System const& system, Equation const& current)
{
    read_ahead(system.equations(), current, anyKind, &system.values());
}

} // namespace mf::core
