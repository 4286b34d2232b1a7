/*
 * Turns the analysed structure into clumps. The variables and equations that do not take part are
 * set aside first, the rest is ordered into blocks, and then, as the flavor asks, leftover
 * equations are readmitted and the blocks made anew, attached to blocks, or merged with them. A
 * Partition carries the state through these steps, which work on positions; paths are filled in
 * when the blocks are turned into clumps at the end. Modes come last, since they are placed by the
 * clumps of the variables they use. The steps do not change the analysis, so one object can be run
 * again with other options.
 */
#include "mfxform/dm/DMDecompose.hpp"

#include "mfxform/dm/detail/DMDecomposeData.hpp"

#include <algorithm>

namespace mf::core {
namespace {

using namespace dm_common;

/// The distinct owners of some rows or columns, ascending.
Indices owners_of(std::span<std::size_t const> positions, FunctionRef<std::size_t(std::size_t)> owner)
{
    // An equation or variable with several elements has several rows or columns, so its position
    // can occur repeatedly: owners 2, 2, 0, 2 become 0, 2. The sort is needed for `unique`, which
    // drops neighbours only, and for the binary search in note_nonlinear_variables.
    Indices owners(positions.size());
    std::ranges::transform(positions, owners.begin(), owner);
    std::ranges::sort(owners);
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    return owners;
}

void note_nonlinear_variables(DMDecomposeData const& data, Block& block)
{
    // An entry is made when a first variable is found, so an equation that is affine in the
    // block's variables has none. Nonlinear use of variables from other blocks is not noted.
    for (std::size_t const equation : block.equations)
        for (std::size_t const variable : data.equations[equation].nonlinearVariables)
            if (std::ranges::binary_search(block.variables, variable))
                block.nonlinear[equation].push_back(data.layout.variable(variable).path.local());
}

/// Makes the blocks of all that is not left over; false if that is not square.
bool decomposeBlocks(DMDecomposeData const& data, Partition& partition)
{
    std::vector<bool> equations(data.equations.size(), true);
    for (std::size_t const equation : partition.leftoverEquations)
        equations[equation] = false;
    // A variable takes part unless it is left over, so the mask is the flags turned round.
    std::vector<bool> variables = partition.isLeftover;
    variables.flip();
    BlockOrder const order(data.pattern, data.layout, equations, variables);
    if (!order.isSquare())
        return false;

    partition.blocks.clear();
    partition.blocks.reserve(order.size());
    // The blocks and this flag are built afresh, since partition_by_flavor may call this a second
    // time after readmitting equations.
    partition.singular = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Whether a block is square is judged by its rows and columns, not by its equations and
        // variables: one equation of 3 elements fits three scalar variables.
        Block block{owners_of(order.rows(k), [&](std::size_t row) { return data.layout.rowEquation[row]; }),
                    owners_of(order.columns(k),
                              [&](std::size_t column) { return data.layout.variables.blockIndexOf(column); }),
                    order.rows(k).size() == order.columns(k).size()};
        note_nonlinear_variables(data, block);
        partition.singular |= !block.square;
        partition.blocks.push_back(std::move(block));
    }
    return true;
}

Partition initial_leftovers(DMDecomposeData const& data)
{
    Partition partition;
    partition.isLeftover.resize(data.layout.variableCount());
    // The flags were just resized to false and the list is empty, so here everything takes part.
    if (data.flavor == DMDecompose::WholeSystem)
        return partition;
    partition.isLeftover = data.layout.isDifferential;
    for (std::size_t equation = 0; equation < data.equations.size(); ++equation)
        if (!data.layout.equations[equation].isAlgebraic())
            partition.leftoverEquations.push_back(equation);
    return partition;
}

void readmit_marked_leftovers(DMDecomposeData const& data, Partition& partition)
{
    // The marks follow the order of `leftoverEquations`, so they must be taken before the list is
    // emptied and refilled.
    std::vector<bool> const marked = marked_leftovers(data, partition);
    Indices const leftovers = std::exchange(partition.leftoverEquations, {});
    for (std::size_t k = 0; k < leftovers.size(); ++k) {
        // A readmitted equation brings in each variable whose derivative it holds, even if an
        // equation that stays left over holds the same derivative.
        if (!marked[k])
            partition.leftoverEquations.push_back(leftovers[k]);
        else
            for (std::size_t const variable : data.layout.equations[leftovers[k]].derivatives)
                partition.isLeftover[variable] = false;
    }
}

std::optional<Partition> partition_by_flavor(DMDecomposeData const& data)
{
    Partition partition = initial_leftovers(data);
    if (!decomposeBlocks(data, partition))
        return std::nullopt;
    // Attaching needs at least one block, as an equation that uses leftover variables alone is
    // tried in the first one.
    if (partition.blocks.empty())
        return partition;

    bool const mergesCycles =
        data.flavor == DMDecompose::MergeParametricCycles || data.flavor == DMDecompose::MergeMixedCycles;
    if (mergesCycles) {
        // The number of equations and of variables readmitted can differ, as when one scalar
        // equation holds two derivatives. The second ordering can thus fail where the first did
        // not.
        readmit_marked_leftovers(data, partition);
        if (!decomposeBlocks(data, partition))
            return std::nullopt;
    }
    if (mergesCycles || data.flavor == DMDecompose::AttachDifferential)
        attachDifferentialEquations(data, partition);
    if (data.postMerge)
        postMergeClumps(data, partition);
    return partition;
}

/// Takes what the block holds, so that its memory serves the next clumps. The blocks come in an order
/// unrelated to that of the equations: `isDifferential` tells of each, without a miss to look it up.
DMDecompose::Clump clump_of(Block& block, MatrixLayout const& layout, std::vector<bool> const& isDifferential)
{
    DMDecompose::Clump clump{.equations = std::move(block.equations),
                             .square = block.square,
                             .nonlinear = std::move(block.nonlinear)};
    Indices const variables = std::move(block.variables);
    clump.differential.reserve(clump.equations.size());
    for (std::size_t const equation : clump.equations)
        clump.differential.push_back(isDifferential[equation]);
    for (std::size_t const variable : variables) {
        clump.variables.insert(layout.variable(variable).path);
        if (layout.isDifferential[variable])
            clump.differentialVariables.insert(layout.variable(variable).path);
    }
    return clump;
}

/// A mode joins the last clump that it depends on.
void assignModes(DMDecomposeData const& data, Indices const& blockOf, DMDecompose::Decomposition& result)
{
    // The last clump has the greatest position. A mode that uses variables in clumps 1 and 3 and
    // one in no clump joins clump 3; one with no variable in any clump goes to the variables
    // outside.
    for (ModeData const& mode : data.modes) {
        std::optional<std::size_t> last;
        for (std::size_t const variable : mode.variables)
            if (blockOf[variable] != Partition::none)
                last = std::max(last.value_or(0), blockOf[variable]);
        result.modes.insert(mode.path, mode.isLogical);
        (last ? result.clumps[*last].variables : result.variables).insert(mode.path);
    }
}

} // namespace

Indices Partition::blockOfVariables() const
{
    // Variables that lie in no block keep `none`.
    Indices blockOf(isLeftover.size(), none);
    for (std::size_t block = 0; block < blocks.size(); ++block)
        for (std::size_t const variable : blocks[block].variables)
            blockOf[variable] = block;
    return blockOf;
}

DMDecompose::DMDecompose(System const& system, Provider const& provider)
    : mData(std::make_shared<DMDecomposeData>(system, provider))
{
}

DMDecompose::Flavor DMDecompose::getFlavor() const
{
    return mData->flavor;
}

void DMDecompose::setFlavor(Flavor flavor)
{
    mData->flavor = flavor;
}

bool DMDecompose::getPostMerge() const
{
    return mData->postMerge;
}

void DMDecompose::setPostMerge(bool on)
{
    mData->postMerge = on;
}

DMDecompose::Decomposition DMDecompose::operator()() const
{
    DMDecomposeData const& data = *mData;
    std::optional<Partition> partition = partition_by_flavor(data);
    Decomposition result{.unsquare = !partition,
                         .singular = !partition || partition->singular,
                         .flavor = data.flavor,
                         .postMerge = data.postMerge};
    if (!partition)
        return result;

    // The positions must be taken before the loop below, because clump_of moves the variables out
    // of the blocks. They are not computed when there is no mode to place or the system is
    // singular.
    bool const placesModes = !result.singular && !data.modes.empty();
    Indices const blockOf = placesModes ? partition->blockOfVariables() : Indices();
    std::vector<bool> isDifferential(data.layout.equations.size());
    for (std::size_t equation = 0; equation < isDifferential.size(); ++equation)
        isDifferential[equation] = !data.layout.equations[equation].isAlgebraic();

    result.clumps.reserve(partition->blocks.size());
    for (Block& block : partition->blocks)
        result.clumps.push_back(clump_of(block, data.layout, isDifferential));
    result.equations = std::move(partition->leftoverEquations);
    // The flags are still whole here, as what was moved out of the partition is its blocks'
    // contents and its leftover equations.
    for (std::size_t variable = 0; variable < data.layout.variableCount(); ++variable)
        if (partition->isLeftover[variable])
            result.variables.insert(data.layout.variable(variable).path);
    if (placesModes)
        assignModes(data, blockOf, result);
    return result;
}

} // namespace mf::core
