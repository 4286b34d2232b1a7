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

struct EquationFacts {
    /// The variables that it uses, through definitions of any kind.
    Indices variables;
    /// Those in which it is not affine, even if coefficients may depend on modes.
    Indices nonlinearVariables;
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

    dm_common::MatrixLayout layout;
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
