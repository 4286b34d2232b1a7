#include "mfxform/index_reduction/detail/VariableScan.hpp"

#include "mfxform/index_reduction/detail/ScalarView.hpp"

namespace mf::core::index_reduction {
namespace {

constexpr std::size_t longestCopiedList = 8;

} // namespace

Occurrences VariableScan::operator()(Expression const& e)
{
    std::size_t const start = mOpen.size();
    visit(e);

    Occurrences result;
    result.reserve(mOpen.size() - start);
    ++mStamp;
    for (std::size_t i = start; i < mOpen.size(); ++i)
        flatten(mOpen[i], result);
    mOpen.resize(start);
    return result;
}

void VariableScan::add(Occurrence const& occurrence)
{
    auto const [known, isNew] = mEntryOf.try_emplace(occurrence.variable, mEntries.size());
    if (isNew)
        mEntries.push_back({occurrence.variable});
    mOpen.push_back({known->second, occurrence.isRepeated});
}

void VariableScan::visit(Expression const& e)
{
    if (!e.contains(variableUses))
        return;
    auto const contribute = [&] { mRule(e, *this); };
    // A rule may ask about the same branch again, so conditionals are remembered like shared nodes.
    if (!e.isSmall() && (e.isShared() || e.is(Kind::Conditional)))
        append(mNodes(e, [&] { return record(contribute); }));
    else
        qvf::with_stack_room(contribute);
}

void VariableScan::operands(Expression const& e)
{
    for (Expression const& operand : e.operands())
        visit(operand);
}

void VariableScan::definition(ValuePath const& path, FunctionRef<Expression()> expression)
{
    append(mDefinitions(path, [&] { return record([&] { visit(expression()); }); }));
}

void VariableScan::commonToBranches(Expression const& thenValue, Expression const& elseValue)
{
    Occurrences more = (*this)(thenValue);
    Occurrences fewer = (*this)(elseValue);
    if (more.size() < fewer.size())
        std::swap(more, fewer);

    HashSet<PathAndOrder> inOther;
    for (Occurrence const& occurrence : more)
        inOther.insert(occurrence.variable);
    for (Occurrence const& occurrence : fewer)
        if (inOther.contains(occurrence.variable))
            add(occurrence);
}

/// Stores what is contributed, each entry once. A long list is wrapped in an entry of its own.
VariableScan::List VariableScan::record(FunctionRef<void()> contribute)
{
    std::size_t const start = mOpen.size();
    contribute();

    auto const storedCount = [&] { return static_cast<std::uint32_t>(mStored.size()); };
    std::uint32_t const begin = storedCount();
    ++mStamp;
    for (Item const item : std::span(mOpen).subspan(start)) {
        Entry& entry = mEntries[item.entry];
        if (std::exchange(entry.stamp, mStamp) == mStamp) {
            mStored[entry.slot].isRepeated = true;
        } else {
            entry.slot = storedCount();
            mStored.push_back(item);
        }
    }
    mOpen.resize(start);

    List const list{begin, storedCount()};
    if (list.end - list.begin <= longestCopiedList)
        return list;
    mStored.push_back({static_cast<EntryId>(mEntries.size()), false});
    mEntries.push_back({list});
    return {list.end, storedCount()};
}

void VariableScan::append(List list)
{
    mOpen.insert(mOpen.end(), mStored.begin() + list.begin, mStored.begin() + list.end);
}

void VariableScan::flatten(Item item, Occurrences& result)
{
    Entry& entry = mEntries[item.entry];
    bool const isSeen = std::exchange(entry.stamp, mStamp) == mStamp;

    if (auto const* variable = std::get_if<PathAndOrder>(&entry.content)) {
        if (isSeen) {
            result[entry.slot].isRepeated = true;
        } else {
            entry.slot = static_cast<std::uint32_t>(result.size());
            result.push_back({*variable, item.isRepeated});
        }
        return;
    }

    // The slot of a list says whether it has been counted as repeated; after that it adds nothing.
    if (isSeen && entry.slot)
        return;
    bool const isRepeated = isSeen || item.isRepeated;
    entry.slot = isRepeated;
    List const list = std::get<List>(entry.content);
    qvf::with_stack_room([&] {
        for (std::uint32_t i = list.begin; i < list.end; ++i)
            flatten({mStored[i].entry, isRepeated || mStored[i].isRepeated}, result);
    });
}

} // namespace mf::core::index_reduction
