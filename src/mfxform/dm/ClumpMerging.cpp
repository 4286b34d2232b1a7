// The passes that bring differential equations back together with the algebraic blocks.

#include "mfxform/dm/detail/DMDecomposeData.hpp"
#include "mfxform/frame/StrongComponents.hpp"

#include <algorithm>

namespace mf::core::dm_common {
namespace {

enum class Links {
    /// Any use links, but for that of a leftover variable by a block's general equation.
    AnyUse,
    /// A node is linked to an owner if it is affine in all that it uses of that owner's.
    AllAffine,
    /// Likewise, if it is affine in something of that owner's.
    SomeAffine,
};

/// Who depends on whom. Its nodes are the blocks, and then the leftover equations; a block owns its
/// variables, and a leftover equation those whose derivatives it holds.
class ClumpGraph {
public:
    // With the affine links, a block that is not affine owns nothing. No edge can then lead to it,
    // so it ends up in a cycle of its own and is never merged or used to mark others. Leftover
    // equations are owners whatever their class. The graph keeps references to the data and the
    // partition, so both must outlive it unchanged.
    ClumpGraph(DMDecomposeData const& data, Partition const& partition, Links links)
        : mData(data), mPartition(partition), mLinks(links), mOwners(data.layout.variableCount())
    {
        for (std::size_t node = 0; node < size(); ++node)
            if (!isBlock(node) || links == Links::AnyUse || isAffine(node))
                for (std::size_t const variable : variablesOf(node))
                    mOwners[variable].push_back(node);
    }

    std::size_t size() const { return mPartition.blocks.size() + mPartition.leftoverEquations.size(); }
    bool isBlock(std::size_t node) const { return node < mPartition.blocks.size(); }

    // The span looks into the partition itself. For a leftover equation it covers one entry of
    // `leftoverEquations`: with 3 blocks, node 4 is the entry at 4 - 3 = 1.
    std::span<std::size_t const> equationsOf(std::size_t node) const
    {
        if (isBlock(node))
            return mPartition.blocks[node].equations;
        return {&mPartition.leftoverEquations[node - mPartition.blocks.size()], 1};
    }

    Indices const& variablesOf(std::size_t node) const
    {
        return isBlock(node) ? mPartition.blocks[node].variables
                             : mData.layout.equations[equationsOf(node).front()].derivatives;
    }

    // A leftover equation counts as affine if its class is Simple, which for one with derivatives
    // says that their coefficients vary no more than a mode does.
    bool isAffine(std::size_t node) const
    {
        return isBlock(node) ? mPartition.blocks[node].isAffine() : holds(node, EquationClass::Simple);
    }

    bool holds(std::size_t node, EquationClass kind) const
    {
        return std::ranges::any_of(
            equationsOf(node), [&](std::size_t equation) { return mData.equations[equation].kind == kind; });
    }

    StrongComponents mergeClumps() const
    {
        Digraph edges(size());
        for (std::size_t node = 0; node < size(); ++node)
            edges[node] = linksFrom(node);
        return strong_components(edges);
    }

private:
    /// For each variable that the node uses, whether all its equations are affine in it.
    std::map<std::size_t, bool> usesOf(std::size_t node) const
    {
        std::map<std::size_t, bool> uses;
        for (std::size_t const equation : equationsOf(node)) {
            EquationFacts const& facts = mData.equations[equation];
            bool const skipsLeftovers =
                mLinks == Links::AnyUse && isBlock(node) && facts.kind == EquationClass::General;
            // The flag starts as true and is and-ed for each equation, so one equation that is not
            // affine in the variable spoils it for the whole node. With AnyUse it stays true, and
            // being listed is enough. The binary search needs `nonlinearVariables` in ascending
            // order.
            for (std::size_t const variable : facts.variables)
                if (!skipsLeftovers || !mPartition.isLeftover[variable])
                    uses.try_emplace(variable, true).first->second &=
                        mLinks == Links::AnyUse ||
                        !std::ranges::binary_search(facts.nonlinearVariables, variable);
        }
        return uses;
    }

    // Joins the uses by owner. If a node uses two variables of one owner, one affinely and one
    // not, AllAffine gives false and no link, SomeAffine gives true and a link. A node that uses
    // its own variables links to itself, which does not change the cycles.
    Indices linksFrom(std::size_t node) const
    {
        std::map<std::size_t, bool> linked;
        for (auto const& [variable, isAffineUse] : usesOf(node))
            for (std::size_t const owner : mOwners[variable]) {
                bool& link = linked.try_emplace(owner, isAffineUse).first->second;
                link = mLinks == Links::SomeAffine ? link || isAffineUse : link && isAffineUse;
            }
        Indices targets;
        for (auto const& [owner, link] : linked)
            if (link)
                targets.push_back(owner);
        return targets;
    }

    DMDecomposeData const& mData;
    Partition const& mPartition;
    Links mLinks;
    std::vector<Indices> mOwners;
};

/// Places differential equations in blocks, and keeps the indices that make each attempt cheap.
class Attachment {
public:
    Attachment(DMDecomposeData const& data, Partition& partition)
        : mData(data),
          mPartition(partition),
          mBlockOf(partition.blockOfVariables()),
          mFirstUser(mBlockOf.size(), Partition::none)
    {
        // `mFirstUser` starts at `none`, which must compare greater than any block's position,
        // both for the minimum in noteUses and for the test in tryToPlace: a state that no block
        // uses is then needed by none too early.
        for (std::size_t block = 0; block < partition.blocks.size(); ++block)
            for (std::size_t const equation : partition.blocks[block].equations)
                noteUses(block, equation);
    }

    /// The state must not be needed before its block, and the block must stay affine.
    bool tryToPlace(std::size_t equation, std::size_t state)
    {
        // Nothing is changed until all three tests have passed, so a refused equation leaves the
        // partition and the indices as they were.
        std::optional<std::size_t> const block = coveringBlock(equation);
        if (!block || mFirstUser[state] < *block || !staysAffine(*block, equation, state))
            return false;
        mPartition.blocks[*block].equations.push_back(equation);
        // The state may lie in this block already, if another equation with its derivative was
        // readmitted and brought it along. It is then not added a second time.
        if (std::exchange(mBlockOf[state], *block) != *block)
            mPartition.blocks[*block].variables.push_back(state);
        mPartition.isLeftover[state] = false;
        noteUses(*block, equation);
        return true;
    }

private:
    /// The first block that holds all the equation's variables but the leftover ones.
    std::optional<std::size_t> coveringBlock(std::size_t equation) const
    {
        // Variables in blocks 2 and 2 give 2; in blocks 2 and 5, nothing. An equation that uses
        // leftover variables alone gives 0, the first block, so there must be at least one block
        // before anything is placed.
        std::optional<std::size_t> block;
        for (std::size_t const variable : mData.equations[equation].variables) {
            if (mPartition.isLeftover[variable])
                continue;
            if (mBlockOf[variable] == Partition::none ||
                mBlockOf[variable] != block.value_or(mBlockOf[variable]))
                return std::nullopt;
            block = mBlockOf[variable];
        }
        return block.value_or(0);
    }

    // Three things could spoil the block: it is not affine as it is, one of its equations is not
    // affine in the state, or the new equation is not affine in the state or in a variable of the
    // block. Nonlinear use of a variable outside the block does no harm, as that is not solved for
    // there.
    bool staysAffine(std::size_t block, std::size_t equation, std::size_t state) const
    {
        auto const isInside = [&](std::size_t variable) {
            return variable == state || mBlockOf[variable] == block;
        };
        return mPartition.blocks[block].isAffine() && !mNonlinearUses.count({block, state}) &&
               std::ranges::none_of(mData.equations[equation].nonlinearVariables, isInside);
    }

    // Runs for the blocks as they come and again after each placement, so that later attempts see
    // the equations placed before them. The minimum is needed then, since an equation can go to an
    // earlier block than the last one noted.
    void noteUses(std::size_t block, std::size_t equation)
    {
        for (std::size_t const variable : mData.equations[equation].variables)
            mFirstUser[variable] = std::min(mFirstUser[variable], block);
        for (std::size_t const variable : mData.equations[equation].nonlinearVariables)
            mNonlinearUses.insert({block, variable});
    }

    DMDecomposeData const& mData;
    Partition& mPartition;
    Indices mBlockOf;
    Indices mFirstUser;
    // Pairs of a block and a variable in which one of its equations is not affine. Leftover
    // variables are noted too, since a state is still one of them when it is tested.
    HashSet<std::pair<std::size_t, std::size_t>> mNonlinearUses;
};

bool is_square(Block const& block, MatrixLayout const& layout)
{
    // The difference may wrap below zero on the way, which is well defined for unsigned numbers.
    // Equations of sizes 1 and 2 against one variable of 3 elements give 0; against 4 elements the
    // result wraps to a huge number, which is not 0 either.
    std::size_t surplus = 0;
    for (std::size_t const equation : block.equations)
        surplus += layout.equations[equation].size;
    for (std::size_t const variable : block.variables)
        surplus -= layout.variable(variable).count;
    return surplus == 0;
}

/// For each node, the first node of its cycle if all on that cycle are affine, else itself.
Indices representatives(ClumpGraph const& graph)
{
    Indices representative(graph.size());
    StrongComponents const cycles = graph.mergeClumps();
    // The front of a cycle must be its lowest node: postMergeClumps walks the nodes upwards and
    // expects to have placed the representative before the others. As blocks are numbered first, a
    // cycle with any block in it is then represented by a block.
    for (std::size_t k = 0; k < cycles.size(); ++k) {
        bool const merges =
            std::ranges::all_of(cycles[k], [&](std::size_t node) { return graph.isAffine(node); });
        for (std::size_t const node : cycles[k])
            representative[node] = merges ? cycles[k].front() : node;
    }
    return representative;
}

} // namespace

std::vector<bool> marked_leftovers(DMDecomposeData const& data, Partition const& partition)
{
    bool const byParameters = data.flavor == DMDecompose::MergeParametricCycles;
    ClumpGraph const graph(data, partition, byParameters ? Links::AnyUse : Links::AllAffine);
    // A cycle of leftover equations alone marks nothing. When merging by parameters, one block
    // with a Parametric equation marks the whole cycle; otherwise any block on it is enough.
    auto const marksItsCycle = [&](std::size_t node) {
        return graph.isBlock(node) && (!byParameters || graph.holds(node, EquationClass::Parametric));
    };

    // Runs parallel to `leftoverEquations`. With 3 blocks, a cycle of the nodes 1 and 4 marks the
    // entry 1.
    std::vector<bool> marked(partition.leftoverEquations.size());
    StrongComponents const cycles = graph.mergeClumps();
    for (std::size_t k = 0; k < cycles.size(); ++k)
        if (std::ranges::any_of(cycles[k], marksItsCycle))
            for (std::size_t const node : cycles[k])
                if (!graph.isBlock(node))
                    marked[node - partition.blocks.size()] = true;
    return marked;
}

void attachDifferentialEquations(DMDecomposeData const& data, Partition& partition)
{
    // Counts the leftover equations that hold the derivative of each state. If two do, neither can
    // claim the state, and both stay left over.
    Indices holders(data.layout.variableCount());
    for (std::size_t const equation : partition.leftoverEquations)
        for (std::size_t const state : data.layout.equations[equation].derivatives)
            ++holders[state];

    Attachment attachment(data, partition);
    Indices failed;
    // The list is emptied first and refilled in the loop: equations that do not qualify keep their
    // order, and those that were tried in vain follow at the end. Each is tried once, so the order
    // decides, as a placed state narrows the choice of block for later equations that use it.
    for (std::size_t const equation : std::exchange(partition.leftoverEquations, {})) {
        Indices const& states = data.layout.equations[equation].derivatives;
        if (states.size() != 1 || holders[states.front()] != 1)
            partition.leftoverEquations.push_back(equation);
        else if (!attachment.tryToPlace(equation, states.front()))
            failed.push_back(equation);
    }
    partition.leftoverEquations.insert(partition.leftoverEquations.end(), failed.begin(), failed.end());
}

void postMergeClumps(DMDecomposeData const& data, Partition& partition)
{
    // The graph refers to `before`, which must therefore stay untouched while the new partition is
    // filled. The leftover flags are carried over and cleared as states move into blocks.
    Partition const before =
        std::exchange(partition, {.isLeftover = partition.isLeftover, .singular = partition.singular});
    ClumpGraph const graph(data, before, Links::SomeAffine);
    Indices const representative = representatives(graph);

    // Set for the nodes that represent a block in the new partition; the other entries are not
    // read.
    Indices newPosition(before.blocks.size());
    for (std::size_t node = 0; node < graph.size(); ++node) {
        std::span const equations = graph.equationsOf(node);
        // Its representative is an equation, so no block takes it in and it stays left over.
        if (!graph.isBlock(representative[node])) {
            partition.leftoverEquations.push_back(equations.front());
        } else if (representative[node] == node) {
            newPosition[node] = partition.blocks.size();
            partition.blocks.push_back(before.blocks[node]);
        } else {
            Block& block = partition.blocks[newPosition[representative[node]]];
            block.equations.insert(block.equations.end(), equations.begin(), equations.end());
            // A state that another block has taken already stays there.
            for (std::size_t const variable : graph.variablesOf(node))
                if (graph.isBlock(node) || partition.isLeftover[variable]) {
                    block.variables.push_back(variable);
                    partition.isLeftover[variable] = false;
                }
        }
    }
    // Merging adds rows and columns to a block, so its old flag no longer tells.
    for (Block& block : partition.blocks)
        block.square = is_square(block, data.layout);
}

} // namespace mf::core::dm_common
