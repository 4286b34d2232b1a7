#include "mfxform/index_reduction/detail/VariableScan.hpp"

#include <algorithm>

namespace mf::core::index_reduction {
namespace {

/// Up to this length a list is searched from end to end, and copied instead of referred to.
constexpr std::size_t shortList = 16;

} // namespace

/// Merges the occurrences of each variable.
class VariableScan::Tally {
public:
    Occurrences result;

    void add(PathAndOrder const& variable, bool isRepeated)
    {
        if (std::size_t const position = positionOf(variable); position < result.size())
            result[position].isRepeated = true;
        else
            result.push_back({variable, isRepeated});
    }

private:
    /// Where it stands, or is going to.
    std::size_t positionOf(PathAndOrder const& variable)
    {
        if (result.size() <= shortList)
            return std::ranges::find(result, variable, &Occurrence::variable) - result.begin();
        for (std::size_t i = mPositions.size(); i < result.size(); ++i)
            mPositions.emplace(result[i].variable, i);
        return mPositions.try_emplace(variable, result.size()).first->second;
    }

    HashMap<PathAndOrder, std::size_t> mPositions;
};

Occurrences VariableScan::operator()(Expression const& e)
{
    std::size_t const start = mOpen.size();
    visit(e);

    Tally tally;
    tally.result.reserve(mOpen.size() - start);
    ++mQuery;
    for (Item const& item : std::span(mOpen).subspan(start))
        flatten(item, false, tally);
    mOpen.erase(mOpen.begin() + start, mOpen.end());
    return std::move(tally.result);
}

void VariableScan::add(Occurrence const& occurrence)
{
    mOpen.push_back({occurrence.variable, occurrence.isRepeated});
}

void VariableScan::visit(Expression const& e)
{
    if (!e.contains(mRelevant))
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

/// Stores what is contributed. If that is long, it becomes a list, and what stands for it is one item.
VariableScan::Range VariableScan::record(FunctionRef<void()> contribute)
{
    std::size_t const start = mOpen.size();
    contribute();

    std::size_t const begin = mStored.size();
    for (Item const& item : std::span(mOpen).subspan(start)) {
        auto const first = std::span(mStored).subspan(begin, std::min(mStored.size() - begin, shortList));
        if (auto const same = std::ranges::find(first, item.what, &Item::what); same != first.end())
            same->isRepeated = true;
        else
            mStored.push_back(item);
    }
    mOpen.erase(mOpen.begin() + start, mOpen.end());

    Range const items{begin, mStored.size()};
    if (items.end - items.begin <= shortList)
        return items;
    mStored.push_back({mLists.size(), false});
    mLists.push_back({items});
    return {items.end, mStored.size()};
}

void VariableScan::append(Range items)
{
    mOpen.insert(mOpen.end(), mStored.begin() + items.begin, mStored.begin() + items.end);
}

/// A query goes through a list at most twice: after that, all its variables are repeated.
void VariableScan::flatten(Item const& item, bool isRepeated, Tally& tally)
{
    isRepeated |= item.isRepeated;
    if (auto const* variable = std::get_if<PathAndOrder>(&item.what))
        return tally.add(*variable, isRepeated);

    List& list = mLists[std::get<ListId>(item.what)];
    bool const isSeen = std::exchange(list.query, mQuery) == mQuery;
    if (isSeen && list.isRepeated)
        return;
    list.isRepeated = isSeen || isRepeated;
    qvf::with_stack_room([&] {
        for (std::size_t i = list.items.begin; i < list.items.end; ++i)
            flatten(mStored[i], list.isRepeated, tally);
    });
}

} // namespace mf::core::index_reduction
