/*
 * Lays the elements of values side by side as numbered scalars and translates between a scalar's
 * number, its block and its path. Adding a value appends one block and, for each of its elements,
 * one entry that points back to the block. The path index, if kept, finds blocks by path and turns
 * away duplicates.
 */
#include "mfxform/frame/VariableNumbering.hpp"

#include "mfxform/platform/expr/Algebra.hpp"

#include <algorithm>
#include <stdexcept>

namespace mf::core {

Expression VariableBlock::element(std::size_t position) const
{
    Expression const reference(path);
    return isArray ? scalar_index_of(reference, position) : reference;
}

void VariableNumbering::reserve(std::size_t values)
{
    mBlocks.reserve(values);
    mBlockOfScalar.reserve(values);
    if (mIndexed)
        mBlockOfPath.reserve(values);
}

void VariableNumbering::add(GeneralValuePath const& path, ExpressionType const& types, bool fixed)
{
    // A local path is typed by itself: building its reference would only be undone.
    add(path, path.isLocal() ? types(path.local()) : types(Expression(path)), fixed);
}

void VariableNumbering::add(GeneralValuePath const& path, Type const& type, bool fixed)
{
    // The block's position is entered before the block exists, as the present number of blocks. A
    // path that is already there ends the call, and its first block stays as it was.
    if (mIndexed && !mBlockOfPath.emplace(path, mBlocks.size()).second)
        return;
    // scalarCount() is read before the elements are appended, so it is the number of the block's
    // first scalar. A scalar followed by an array of 3 gives first values 0 and 1 and the entries
    // 0, 1, 1, 1; scalar 2 is then the array's element at position 1.
    mBlocks.push_back({path, type.numElements(), scalarCount(), type.isArray(), fixed});
    mBlockOfScalar.insert(mBlockOfScalar.end(), type.numElements(), mBlocks.size() - 1);
}

VariableBlock const* VariableNumbering::find(GeneralValuePath const& path) const
{
    if (!mIndexed)
        throw std::logic_error("A numbering without an index of paths cannot find a block.");
    auto const found = mBlockOfPath.find(path);
    return found == mBlockOfPath.end() ? nullptr : &mBlocks[found->second];
}

Expression VariableNumbering::element(std::size_t scalar) const
{
    VariableBlock const& block = blockOf(scalar);
    return block.element(scalar - block.first);
}

Vars VariableNumbering::vars(std::size_t order) const
{
    Vars variables;
    variables.reserve(mBlocks.size());
    for (VariableBlock const& block : mBlocks)
        variables.push_back(block.var(order));
    return variables;
}

std::size_t continuous_count(ValueMap const& values)
{
    return static_cast<std::size_t>(std::ranges::count_if(
        values, [](auto const& entry) { return entry.second.template is<Continuous>(); }));
}

} // namespace mf::core
