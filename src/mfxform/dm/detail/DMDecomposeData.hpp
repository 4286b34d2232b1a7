#pragma once

#include "mfxform/dm/DMDecompose.hpp"
#include "mfxform/dm/detail/EquationData.hpp"

namespace mf::core {

namespace dm_common {

enum class EquationClass {
    /// Affine with constant coefficients; or, with derivatives, affine in them between events.
    Simple,
    /// Algebraic and affine, with coefficients that are parameters or discrete.
    Parametric,
    General,
};

/// Lists of indices, one after the other in one array. A vector for each equation would cost an
/// allocation, and at the end a miss to free it, per equation.
class IndexLists {
public:
    /// Growing by doubling would touch fresh memory twice over; what is reserved and not used costs
    /// no memory, as the system hands out pages when they are first written.
    void reserve(std::size_t lists, std::size_t indices)
    {
        mEnds.reserve(lists);
        mIndices.reserve(indices);
    }

    /// Appends a list, which `fill` appends to the shared array.
    void add(FunctionRef<void(Indices&)> fill)
    {
        fill(mIndices);
        mEnds.push_back(mIndices.size());
    }

    std::span<std::size_t const> operator[](std::size_t list) const
    {
        std::size_t const begin = list == 0 ? 0 : mEnds[list - 1];
        return std::span(mIndices).subspan(begin, mEnds[list] - begin);
    }

private:
    Indices mIndices;
    Indices mEnds;
};

struct EquationFacts {
    /// The variables that it uses, through definitions of any kind. Ascending.
    std::span<std::size_t const> variables;
    /// Those in which it is not affine, even if coefficients may depend on modes. Ascending.
    std::span<std::size_t const> nonlinearVariables;
    EquationClass kind;
};

struct ModeData {
    ValuePath path;
    bool isLogical;
    Indices variables;
};

} // namespace dm_common

/// What DMDecompose knows of its system.
struct DMDecomposeData {
    DMDecomposeData(System const& system, Provider const& provider);
    // The facts of the equations point into the lists.
    DMDecomposeData(DMDecomposeData const&) = delete;
    DMDecomposeData& operator=(DMDecomposeData const&) = delete;

    dm_common::MatrixLayout layout;
    dm_common::IndexLists variableLists;
    dm_common::IndexLists nonlinearLists;
    std::vector<dm_common::EquationFacts> equations;
    std::vector<dm_common::ModeData> modes;
    math::core::SparseMatrix pattern;
    DMDecompose::Flavor flavor = DMDecompose::AlgebraicBlocks;
    bool postMerge = false;
};

namespace dm_common {

struct Block {
    Indices equations;
    Indices variables;
    bool square;
    std::map<std::size_t, std::vector<ValuePath>> nonlinear;

    bool isAffine() const { return nonlinear.empty(); }
};

/// A decomposition in the making.
struct Partition {
    static constexpr std::size_t none = -1;

    std::vector<Block> blocks;
    Indices leftoverEquations;
    /// For each variable.
    std::vector<bool> isLeftover;
    bool singular = false;

    /// For each variable its block, or `none`.
    Indices blockOfVariables() const;
};

/// For each leftover equation, whether it lies on a cycle that the flavor wants decomposed as a whole.
std::vector<bool> marked_leftovers(DMDecomposeData const& data, Partition const& partition);

void attachDifferentialEquations(DMDecomposeData const& data, Partition& partition);
void postMergeClumps(DMDecomposeData const& data, Partition& partition);

} // namespace dm_common

} // namespace mf::core
