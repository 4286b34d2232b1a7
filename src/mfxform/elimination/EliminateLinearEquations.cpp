/*
 * Uses the linear equations of a system to express some continuous variables through others, and
 * rewrites the system accordingly. `systemXform` builds a `LinearModel`, whose blocks map
 * equations to rows and variables to elements, and `eliminateLinearBlock` decides which of these
 * are retained. `VariableReplacer` then turns each variable that lost an element into an
 * intermediate, and `retained_equations` cuts the equations down to the retained rows. Rows and
 * elements are numbered across the whole model, so the helpers convert between that number and a
 * position within a block.
 */
#include "mfxform/elimination/EliminateLinearEquations.hpp"

#include "mfxform/elimination/detail/Eliminable.hpp"
#include "mfxform/elimination/detail/LinearModel.hpp"
#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Provenance.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/values/SortValues.hpp"

#include <algorithm>

namespace mf::core {
namespace {

using elimination::EquationBlock;
using elimination::LinearBlockElimination;
using elimination::LinearModel;

/// Extended pivoting starts with a search for dependent rows, which is costly beyond this many elements.
constexpr std::size_t largestExtendedUnasked = 1000;

/// Gives the constant part of rows, asked for in ascending order. Each equation's is evaluated once.
class RowRemainders {
public:
    RowRemainders(LinearModel const& model, ExpressionEvaluator evaluator)
        : mModel(model), mEvaluator(std::move(evaluator)), mBlock(model.equations.begin())
    {
    }

    // Moves forward only: for a row before the current block, `row - mBlock->first` would wrap
    // around. With blocks of 3 and 2 rows, row 3 moves on to the second block and reads position 0
    // of its value. Blocks without rows are stepped over.
    double operator()(std::size_t row)
    {
        for (; row >= mBlock->first + mBlock->count; ++mBlock)
            mValue.reset();
        auto const& remainder = mModel.remainders[mBlock->equation];
        // A plain number holds for each row of the equation and needs no evaluation.
        if (double const* number = std::get_if<double>(&remainder))
            return *number;
        if (!mValue)
            mValue = mEvaluator(std::get<Expression>(remainder));
        return mValue->real(row - mBlock->first);
    }

private:
    LinearModel const& mModel;
    ExpressionEvaluator mEvaluator;
    std::vector<EquationBlock>::const_iterator mBlock;
    std::optional<Constant> mValue;
};

/// The positions, within a block of rows or of elements, of those that are flagged.
template <class Block>
std::vector<std::uint64_t> flagged_in(Block const& block, math::core::Flags const& flags)
{
    // Positions count from the start of the block: with `first` 4 and flags set for 5 and 6, the
    // result is 1 and 2.
    std::vector<std::uint64_t> positions;
    for (std::size_t position = 0; position < block.count; ++position)
        if (flags[block.first + position])
            positions.push_back(position);
    return positions;
}

Vector<Equation> retained_equations(System const& system, LinearModel const& model,
                                    math::core::Flags const& retainedRows)
{
    Vector<Equation> kept;
    for (EquationBlock const& block : model.equations) {
        Equation const& equation = system.equations()[block.equation];
        std::vector<std::uint64_t> const rows = flagged_in(block, retainedRows);
        // An equation without rows also matches here, 0 being equal to 0, and is kept. If rows 0
        // and 2 of 3 are retained, the new expression selects just those two; with no row retained
        // the equation is dropped.
        if (rows.size() == block.count)
            kept.push_back(equation);
        else if (!rows.empty())
            kept.push_back(equation.withExpression(block_index_of(equation.expression(), rows)));
    }
    return kept;
}

void appendScaledTerm(double coefficient, Expressions& terms, Expression const& e)
{
    terms.push_back(coefficient == 1 ? e : coefficient * e);
}

/// Turns the variables that have lost an element into intermediates.
class VariableReplacer {
public:
    VariableReplacer(System const& system, ExpressionType const& types, LinearModel const& model,
                     LinearBlockElimination const& solved)
        : mSystem(system), mTypes(types), mModel(model), mSolved(solved)
    {
    }

    // The two naming calls must come first and in this order, since they fill `mSymbols`, which
    // `definitionOf` reads by row number. A second `run` on the same object would append the
    // symbols again.
    System run()
    {
        std::vector<std::size_t> const eliminated = nameRetainedElements();
        nameKnownElements();

        // By position: the numbering knows where each variable stands, and a look-up by path hashes it.
        ValueMap values = mSystem.values();
        Vector<InitialEquation> initialEquations = mSystem.initial_equations();
        // The priority of each variable lies in its content, which is fetched ahead.
        with_read_ahead(
            eliminated, [&](std::size_t index) { __builtin_prefetch(&entryOf(index)); },
            [&](std::size_t index) { entryOf(index).second.prefetch(); },
            [&](std::size_t index) {
                auto const& [path, value] = entryOf(index);
                auto const& variable = value.get<Continuous>();
                // An intermediate has no initial value of its own, so a prioritised one moves to
                // an initial equation: `x` with initial value 3 becomes the residual `x - 3` with
                // the same priority.
                if (variable.priority() != Priority::None)
                    initialEquations.emplace_back(Expression(path) - variable.initial_value(),
                                                  variable.priority());
                values.replaceAt(mModel.continuousPositions[index],
                                 Intermediate(definitionOf(mModel.continuous.blocks()[index])));
            });
        // The stored positions hold for the map as it was, so the new entries join only after the
        // last replacement. Sorting follows because a replaced variable keeps its place although
        // its definition now uses other values.
        mEntries.incorporate(values);
        return mSystem.withValues(SortValues()(values)).withInitialEquations(std::move(initialEquations));
    }

private:
    /// Returns the indices of the blocks that are not retained whole.
    std::vector<std::size_t> nameRetainedElements()
    {
        // Adds one symbol for each retained element, in element order. Of a 3-element array with 0
        // and 2 retained, two scalar variables are made and the array is listed for replacement. A
        // block without elements counts as whole, so `definitionOf` never meets an empty array.
        std::vector<std::size_t> eliminated;
        for (std::size_t index = 0; index < mModel.continuous.blocks().size(); ++index) {
            VariableBlock const& block = mModel.continuous.blocks()[index];
            std::vector<std::uint64_t> const retained = flagged_in(block, mSolved.retainedElements);
            if (retained.size() == block.count) {
                nameElements(block);
                continue;
            }
            eliminated.push_back(index);
            if (!retained.empty())
                makeEntries(block.path.local(), retained);
        }
        return eliminated;
    }

    /// The value of a block of `mModel.continuous`.
    ValueMap::value_type const& entryOf(std::size_t index) const
    {
        return mSystem.values().nth(mModel.continuousPositions[index]);
    }

    void makeEntries(ValuePath const& path, std::vector<std::uint64_t> const& positions)
    {
        Value const& value = mSystem.values().at(path);
        auto const& array = value.get<Continuous>();
        TransformInfo const info =
            make_transforminfo(TransformType::EliminateLinearEquations, path, value, true);
        for (std::size_t const position : positions) {
            // The entry gets no priority, because `run` moves that of the whole array to an
            // initial equation.
            Continuous const entry(Priority::None, scalar_index_of(array.initial_value(), position),
                                   array.abstol());
            mSymbols.emplace_back(mEntries(entry.withInfo(info)));
        }
    }

    // Continues `mSymbols` after the retained elements: inputs, time, then subsystem values. The
    // rows of the solved terms must follow the same order, or coefficients would be applied to the
    // wrong symbols.
    void nameKnownElements()
    {
        for (VariableBlock const& block : mModel.inputs.blocks())
            nameAsReal(block);
        mSymbols.push_back(Time());
        for (VariableBlock const& block : mModel.subsystemValues.blocks())
            nameAsReal(block);
    }

    /// A variable that equals an integer or a logical input is still real.
    void nameAsReal(VariableBlock const& block)
    {
        if (mTypes(Expression(block.path)).base() == ElementType::Real)
            return nameElements(block);
        for (std::size_t position = 0; position < block.count; ++position)
            mSymbols.push_back(Conversion(ElementType::Real, block.element(position)));
    }

    void nameElements(VariableBlock const& block)
    {
        for (std::size_t position = 0; position < block.count; ++position)
            mSymbols.push_back(block.element(position));
    }

    // Covers the retained elements too, so the solved terms need a column for each. A 2-by-3
    // variable gives six 1-by-1 pieces, a 6-by-1 column and then a Reshape; a 6-by-1 variable
    // needs no Reshape.
    Expression definitionOf(VariableBlock const& block) const
    {
        if (!block.isArray)
            return combination(block.first);
        Expressions elements;
        for (std::size_t position = 0; position < block.count; ++position)
            elements.push_back(ToArray(combination(block.first + position)));
        Expression const column =
            block.count == 1 ? elements.front() : Concatenate(elements, Concatenate::vertically);
        ArraySize const size = mTypes(block.path.local()).size();
        return size == ArraySize{block.count, 1} ? column : Reshape(column, size);
    }

    Expression combination(std::size_t element) const
    {
        // Coefficients 2 for symbol 0 and 1 for symbol 3, with constant 5, give `2*s0 + s3 + 5`. A
        // zero constant is left out, so `sum_of` can receive an empty list.
        Expressions terms;
        for (auto const [symbol, coefficient] : mSolved.terms.column(element))
            appendScaledTerm(coefficient, terms, mSymbols[symbol]);
        if (mSolved.constants[element] != 0)
            terms.emplace_back(mSolved.constants[element]);
        return sum_of(terms);
    }

    System const& mSystem;
    ExpressionType const& mTypes;
    LinearModel const& mModel;
    LinearBlockElimination const& mSolved;
    TracedSecondaryVariableFactory mEntries =
        TracedSecondaryVariableFactory::build(mSystem, "retained_variable_entry");
    Expressions mSymbols; // what stands for each row of the solved terms
};

// Flags are set and never cleared, so marks from an earlier call stay in the model. A variable
// with `first` 4 and `count` 3 marks elements 4 to 6.
void constrain(LinearModel& model, HashSet<ValuePath> const& variables)
{
    for (VariableBlock const& block : model.continuous.blocks())
        if (variables.contains(block.path.local()))
            std::fill_n(model.block.constrained.begin() + block.first, block.count, true);
}

} // namespace

SystemBundle EliminateLinearEquations::operator()(SystemBundle bundle,
                                                  SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, unrecorded("EliminateLinearEquations"), mProvider,
                            std::bind_front(&EliminateLinearEquations::systemXform, this));
}

System EliminateLinearEquations::operator()(System const& system) const
{
    return systemXform(system, system_types(system, mProvider));
}

System EliminateLinearEquations::systemXform(System const& system, ExpressionType const& types) const
{
    std::optional<LinearModel> model = elimination::buildLinearModel(system, types, mProvider);
    if (!model)
        return system;

    // A linear model of 1000 elements still gets the extended search and one of 1001 does not,
    // unless the option demands it.
    bool const extend = mAlwaysExtendPivoting ||
                        (model->isLinear && model->continuous.scalarCount() <= largestExtendedUnasked);
    // The object is const but its call operator is not, so rows are read through a copy, and each
    // attempt starts again at the first equation.
    RowRemainders const remainders(
        *model, constant_evaluator(model->values, system.notes(), defaultWarningHandleFcn(), mProvider));
    return elimination::eliminate_without_cycles(system, [&](HashSet<ValuePath> const& spared) {
        constrain(*model, spared);
        std::optional<LinearBlockElimination> const solved =
            eliminateLinearBlock(model->block, extend, remainders);
        // Without a solution the system goes back with its values and equations untouched.
        if (!solved)
            return system;
        return VariableReplacer(system, types, *model, *solved)
            .run()
            .withEquations(retained_equations(system, *model, solved->retainedRows));
    });
}

} // namespace mf::core
