#include "mfxform/frame/VariableNumbering.hpp"

#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core {

Expression VariableBlock::element(std::size_t position) const
{
    Expression const reference(path);
    return isArray ? scalar_index_of(reference, position) : reference;
}

void VariableNumbering::add(GeneralValuePath const& path, ExpressionType const& types, bool fixed)
{
    Type const type = types(Expression(path));
    if (!mBlockOfPath.emplace(path, mBlocks.size()).second)
        return;
    mBlocks.push_back({path, type.numElements(), scalarCount(), type.isArray(), fixed});
    mBlockOfScalar.insert(mBlockOfScalar.end(), type.numElements(), mBlocks.size() - 1);
}

VariableBlock const* VariableNumbering::find(GeneralValuePath const& path) const
{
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

} // namespace mf::core
