#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/Var.hpp"
#include "mfxform/platform/system/Value.hpp"

namespace mf::core {

/// The columns that the elements of one value take in a matrix.
struct VariableBlock {
    GeneralValuePath path;
    std::size_t count;
    std::size_t first;
    bool isArray;
    /// The value is not the transform's to choose or to remove.
    bool fixed;

    Var var(std::size_t order = 0) const { return Var(path, order); }

    /// The reference to a scalar value, or the ScalarIndex of an array's element.
    Expression element(std::size_t position) const;
};

/// Numbers the elements of a list of values from 0, as a JacobianBuilder numbers its columns.
class VariableNumbering {
public:
    /// Whether the numbering finds blocks by path. Without that, a large numbering spares a table of all its
    /// paths, which is written all over as it grows; it cannot `find`, and each value must be added once.
    enum class PathIndex { Kept, Omitted };

    VariableNumbering() = default;
    explicit VariableNumbering(PathIndex index) : mIndexed(index == PathIndex::Kept) {}

    /// Makes room for this many values, so that a large numbering is not rehashed as it grows.
    void reserve(std::size_t values);

    /// Appends a block, unless the value has one. Without an index, the caller vouches that it has none.
    void add(GeneralValuePath const& path, ExpressionType const& types, bool fixed = false);
    /// The same for a value whose type the caller has at hand, which spares a look-up of the path: the
    /// type must be the one that the typer gives for that value.
    void add(GeneralValuePath const& path, Type const& type, bool fixed = false);

    std::vector<VariableBlock> const& blocks() const { return mBlocks; }
    std::size_t scalarCount() const { return mBlockOfScalar.size(); }

    /// Null for a value without a block. Needs the index of paths.
    VariableBlock const* find(GeneralValuePath const& path) const;

    /// The block that holds a scalar, and its position in `blocks()`.
    VariableBlock const& blockOf(std::size_t scalar) const { return mBlocks[blockIndexOf(scalar)]; }
    std::size_t blockIndexOf(std::size_t scalar) const { return mBlockOfScalar.at(scalar); }

    /// The expression of a scalar.
    Expression element(std::size_t scalar) const;

    /// The variable of each block, or its derivative of some order.
    Vars vars(std::size_t order = 0) const;

private:
    bool mIndexed = true;
    std::vector<VariableBlock> mBlocks;
    std::vector<std::size_t> mBlockOfScalar;
    HashMap<GeneralValuePath, std::size_t> mBlockOfPath; // empty without the index
};

/// How many of the values are continuous variables: the room that a numbering of them needs.
std::size_t continuous_count(ValueMap const& values);

} // namespace mf::core
