#pragma once

#include "mfxform/platform/system/System.hpp"

#include <map>

namespace mf::core {

struct DMDecomposeData;

/// Splits a system into clumps: the blocks of the Dulmage-Mendelsohn permutation of its structure, each a
/// set of equations with the variables that they determine.
///
/// The system is analysed once, on construction; copies share that, and the options too. It must not use
/// values of subsystems (qvf::BadGet) or the Dot of anything but a continuous variable (std::out_of_range).
class DMDecompose {
public:
    /// Any other number acts like the first.
    enum Flavor : int {
        /// Only algebraic equations and variables form clumps; the differential ones are left over.
        AlgebraicBlocks = 0,
        /// Then an equation with one derivative joins a clump that holds all it uses, if that stays affine.
        AttachDifferential,
        /// As before, but first the differential equations on a cycle with a parametric coefficient take
        /// part.
        MergeParametricCycles,
        /// All equations and variables take part.
        WholeSystem,
        /// As MergeParametricCycles, for the affine cycles through both clumps and differential equations.
        MergeMixedCycles,
    };

    using Paths = qvf::SequenceSet<GeneralValuePath>;

    struct Clump {
        /// Positions among the system's equations.
        std::vector<std::size_t> equations;
        /// Continuous variables, and the modes that can be computed once they are known.
        Paths variables;
        /// For each of `equations`, whether it holds a Dot.
        std::vector<unsigned char> differential;
        Paths differentialVariables;
        bool square;
        /// For each equation that has any, the variables of the block in which it is not affine.
        std::map<std::size_t, std::vector<ValuePath>> nonlinear;
    };

    struct Decomposition {
        /// Each after those that it needs.
        std::vector<Clump> clumps;
        /// What lies in no clump.
        std::vector<std::size_t> equations;
        Paths variables;
        /// For each mode, whether it is logical. Empty if the system is singular.
        qvf::SequenceMap<ValuePath, bool> modes;
        /// The equations and variables that take part differ in number; the result holds nothing else.
        bool unsquare = false;
        /// Some block is not square.
        bool singular = false;
        Flavor flavor;
        bool postMerge;
    };

    DMDecompose(System const& system, Provider const& provider);

    Flavor getFlavor() const;
    void setFlavor(Flavor flavor);

    /// Finally merges the affine clumps and differential equations that lie on a cycle. Off at first.
    bool getPostMerge() const;
    void setPostMerge(bool on);

    Decomposition operator()() const;

private:
    std::shared_ptr<DMDecomposeData> mData;
};

} // namespace mf::core
