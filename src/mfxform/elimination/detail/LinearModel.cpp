#include "mfxform/elimination/detail/LinearModel.hpp"

#include "mfxform/elimination/detail/PlainSums.hpp"
#include "mfxform/frame/DomainTags.hpp"
#include "mfxform/frame/Linearizer.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/Propagators.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"

#include <algorithm>

namespace mf::core::elimination {
namespace {

using math::core::SparseMatrix;

/// What the flags of an equation say about its rows.
struct RowFlags {
    bool frequency;
    bool complex;
    bool delay;
    bool integral;
};

RowFlags row_flags_of(Flags const& flags)
{
    if (flags.empty())
        return {};
    return {.frequency = hasFlag(flags, DomainTags::domainTagFrequencyRe()) ||
                         hasFlag(flags, DomainTags::domainTagFrequencyIm()),
            .complex = hasFlag(flags, DomainTags::domainTagComplex()),
            .delay = hasFlag(flags, DomainTags::domainTagDelay()),
            .integral = hasFlag(flags, MFFlagStrings::integFlag())};
}

class ModelBuilder {
public:
    ModelBuilder(System const& system, ExpressionType const& types, Provider const& provider)
        : mSystem(system), mTypes(types), mProvider(provider), mModel{.values = system.values()}
    {
    }

    std::optional<LinearModel> build() &&
    {
        readPlainSums();
        splitOffDerivatives();
        findVariables();
        mModel.block.differentialCount = addEquations(true);
        if (addContinuous(mStatePositions) != mModel.block.differentialCount)
            return std::nullopt;
        addEquations(false);
        addContinuous(mOtherPositions);
        addInputs();
        flagRows(splitOffConstants());
        evaluateJacobians();
        return std::move(mModel);
    }

private:
    AffineParts split(OptionalExpressions const& expressions, ExtractAffineTerm::Test isCoefficient,
                      ExtractAffineTerm::Test isTerm)
    {
        return affineSplit(expressions, mSystem.observables(), mModel.values, std::move(isCoefficient),
                           std::move(isTerm), mTypes.subsystemSymbolTypeFcn(), mProvider);
    }

    /// The other equations go on to be split and differentiated. The flags of the rows are read here as
    /// well, while the equation is at hand: a large system does not stay in the cache until `flagRows`.
    void readPlainSums()
    {
        PlainSumReader readPlain(mSystem.values(), mTypes);
        mGeneral.resize(mSystem.equations().size());
        mModel.remainders.resize(mGeneral.size());
        mRowFlags.reserve(mGeneral.size());
        for (std::size_t equation = 0; equation < mGeneral.size(); ++equation) {
            read_ahead(mSystem, mSystem.equations()[equation]);
            mRowFlags.push_back(row_flags_of(mSystem.equations()[equation].flags()));
            Expression const& residual = mSystem.equations()[equation].expression();
            PlainSum const* sum = readPlain(residual);
            if (!sum) {
                mGeneral[equation] = residual;
                continue;
            }
            for (auto const [variable, coefficient] : sum->terms)
                if (coefficient != 0)
                    mPlainTerms.push_back({equation, variable, coefficient});
            if (sum->constant != 0)
                mModel.remainders[equation] = sum->constant;
        }
    }

    void splitOffDerivatives()
    {
        mIsState.resize(mSystem.values().size());
        auto const collectDot = [this](Expression const& e) {
            if (!e.is(Kind::Dot))
                return false;
            if (std::optional<std::size_t> const position = mSystem.values().position(used_path(e).local()))
                mIsState[*position] = true;
            return true;
        };
        AffineParts parts = split(mGeneral, free_of(only(Kind::Dot), mModel.values), collectDot);
        for (std::size_t i = 0; i < mSystem.equations().size(); ++i)
            mIsDifferential.push_back(parts.affinePart[i] || parts.remainder[i]);
        mDerivativeFree = std::move(parts.constantPart);
    }

    /// Tells which equations are nonlinear.
    std::vector<bool> splitOffConstants()
    {
        auto const isConstant = [this](Expression const& e) {
            return mVariability(e) == Variability::Constant;
        };
        auto const isVariable = [this](Expression const& e) {
            Value const* value = e.asPath() ? mModel.values.find(e.path()) : nullptr;
            return value ? value->is<Continuous, Input>() : e.is(only(Kind::SubsystemReference, Kind::Time));
        };
        AffineParts parts = split(mDerivativeFree, isConstant, isVariable);
        std::vector<bool> nonlinear;
        for (std::size_t equation = 0; equation < mGeneral.size(); ++equation) {
            if (mGeneral[equation] && parts.constantPart[equation])
                mModel.remainders[equation] = *parts.constantPart[equation];
            nonlinear.push_back(parts.remainder[equation].has_value());
        }
        return nonlinear;
    }

    /// Returns the number of rows so far.
    std::size_t addEquations(bool differential)
    {
        mModel.equations.reserve(mIsDifferential.size());
        for (std::size_t i = 0; i < mIsDifferential.size(); ++i) {
            // Each pass types only some of the equations, but a batch serves both: the other pass comes
            // soon after, while the nodes fetched for it may still be at hand.
            read_ahead(mGeneral, mGeneral[i], anyKind, &mSystem.values());
            if (mIsDifferential[i] != differential)
                continue;
            // Typed here, and not while the equations are read: the differential ones come first, and an
            // algebraic one that cannot be typed matters only once the states and their rows agree.
            std::size_t const count = mGeneral[i] ? mTypes(*mGeneral[i]).numElements() : 1;
            mFirstRowOf[i] = mRowCount;
            mModel.equations.push_back({i, count, mRowCount});
            mRowCount += count;
        }
        return mRowCount;
    }

    /// One pass over the values finds the continuous variables and the inputs, so that the passes that
    /// number them touch only those.
    void findVariables()
    {
        for (std::size_t position = 0; position < mSystem.values().size(); ++position) {
            Value const& value = mSystem.values().nth(position).second;
            if (value.is<Continuous>())
                (mIsState[position] ? mStatePositions : mOtherPositions).push_back(position);
            else if (value.is<Input>())
                mInputPositions.push_back(position);
        }
        mModel.continuous.reserve(mStatePositions.size() + mOtherPositions.size());
    }

    /// Returns the number of elements so far.
    std::size_t addContinuous(std::vector<std::size_t> const& positions)
    {
        // The flags and the initial values that tell whether a variable is constrained lie in its content.
        with_read_ahead(
            positions, [&](std::size_t position) { __builtin_prefetch(&mSystem.values().nth(position)); },
            [&](std::size_t position) { mSystem.values().nth(position).second.prefetch(); },
            [&](std::size_t position) {
                auto const& [path, value] = mSystem.values().nth(position);
                mFirstColumnOf[position] = columnCount();
                bool const constrained = isConstrained(value.get<Continuous>());
                mModel.continuous.add(path, type_of(value, mTypes), constrained);
                mModel.continuousPositions.push_back(position);
                mModel.block.constrained.resize(mModel.continuous.scalarCount(), constrained);
            });
        return mModel.continuous.scalarCount();
    }

    bool isConstrained(Continuous const& variable) const
    {
        return hasFlag(variable, MFFlagStrings::integFlag()) ||
               hasFlag(variable, MFFlagStrings::interfaceFlag()) || variable.initial_range() ||
               (variable.priority() != Priority::None &&
                mVariability(variable.initial_value()) > Variability::Parametric);
    }

    void addInputs()
    {
        for (std::size_t const position : mInputPositions) {
            auto const& [path, value] = mSystem.values().nth(position);
            mFirstColumnOf[position] = columnCount();
            mModel.inputs.add(path, type_of(value, mTypes));
        }
        mFirstColumnOf.back() = columnCount();
    }

    /// Of the continuous variables and the inputs so far. The time and the subsystem values come behind.
    std::size_t columnCount() const { return mModel.continuous.scalarCount() + mModel.inputs.scalarCount(); }

    void flagRows(std::vector<bool> const& nonlinear)
    {
        LinearBlock& block = mModel.block;
        for (auto const& [equation, count, first] : mModel.equations) {
            RowFlags const flags = mRowFlags[equation];
            std::size_t const end = first + count;
            block.nonlinear.resize(end, nonlinear[equation]);
            block.frequency.resize(end, flags.frequency);
            block.complex.resize(end, flags.complex);
            block.delay.resize(end, flags.delay);
            block.integral.resize(end, flags.integral);
            mModel.isLinear &= !nonlinear[equation];
        }
    }

    /// What the general equations use, and the column of each of its elements.
    struct UsedVariables {
        Vars vars;
        std::vector<std::size_t> columns;
    };

    /// This also numbers the subsystem values.
    UsedVariables findUsedVariables()
    {
        UsedValues const search(intermediate_propagator(mSystem),
                                system_selector<true, Continuous, Input>(mSystem));
        UsedSet paths;
        for (auto const& residual : mGeneral) {
            read_ahead(mGeneral, residual, anyKind, &mSystem.values());
            if (residual)
                search(*residual, paths);
        }

        std::size_t const time = columnCount();
        UsedVariables used{{Var(Time())}, {time}};
        // Room for a column each, and for time; an array takes more.
        used.vars.reserve(paths.size() + 1);
        used.columns.reserve(paths.size() + 1);
        for (GeneralValuePath const& path : paths) {
            auto const [first, type] = firstColumnOf(path, time);
            used.vars.emplace_back(path);
            for (std::size_t i = 0; i < type.numElements(); ++i)
                used.columns.push_back(first + i);
        }
        return used;
    }

    /// And the type of the value. A subsystem value is numbered here, at its first use.
    std::pair<std::size_t, Type> firstColumnOf(GeneralValuePath const& path, std::size_t time)
    {
        if (path.isLocal()) {
            // One look-up finds both the column and the value to type.
            std::size_t const position = *mSystem.values().position(path.local());
            return {mFirstColumnOf[position], type_of(mSystem.values().nth(position).second, mTypes)};
        }
        std::size_t const first = time + 1 + mModel.subsystemValues.scalarCount();
        Type type = mTypes(Expression(path));
        mModel.subsystemValues.add(path, type);
        return {first, std::move(type)};
    }

    // An entry that is not constant lies in a row that is never solved, so a one can stand for it.
    std::vector<SparseMatrix::Element> differentiateGeneralEquations()
    {
        UsedVariables const used = findUsedVariables();
        Linearizer const linear(mSystem, mModel.values, "partial", {used.vars}, mTypes);
        JacobianBuilder builder = linear.builder();
        std::vector<std::size_t> rows;
        for (auto const& [equation, count, first] : mModel.equations) {
            // The differential rows come first, but the others are most, and they come in the system's order.
            read_ahead(mGeneral, mGeneral[equation], anyKind, &mSystem.values());
            if (!mGeneral[equation])
                continue;
            builder.row(*mGeneral[equation]);
            for (std::size_t i = 0; i < count; ++i)
                rows.push_back(first + i);
        }

        std::vector<SparseMatrix::Element> entries = linear.constantsOrOnes(builder, used.vars).elements();
        for (SparseMatrix::Element& entry : entries)
            entry = {rows[entry.row], used.columns[entry.column], entry.value};
        return entries;
    }

    void evaluateJacobians()
    {
        std::vector<SparseMatrix::Element> entries = differentiateGeneralEquations();
        entries.reserve(entries.size() + mPlainTerms.size());
        for (auto const& [equation, variable, coefficient] : mPlainTerms)
            entries.push_back({mFirstRowOf[equation], mFirstColumnOf[variable], coefficient});

        SparseMatrix const all(mRowCount, columnCount() + 1 + mModel.subsystemValues.scalarCount(), entries);
        std::size_t taken = 0;
        auto const nextColumns = [&](std::size_t count) {
            taken += count;
            return all.section(0, mRowCount, taken - count, taken);
        };
        mModel.block.Jc = nextColumns(mModel.continuous.scalarCount());
        mModel.block.Ju = nextColumns(mModel.inputs.scalarCount());
        mModel.block.Jt = nextColumns(1);
        mModel.block.Js = nextColumns(mModel.subsystemValues.scalarCount());
    }

    System const& mSystem;
    ExpressionType const& mTypes;
    Provider const& mProvider;
    LinearModel mModel;
    ExpressionVariability mVariability = system_variabilities(mModel.values);

    std::vector<SparseMatrix::Element> mPlainTerms; // by the positions of equations and values
    OptionalExpressions mGeneral;                   // the residuals that are no plain sums
    std::vector<bool> mIsState;                     // by the positions of values
    std::vector<std::size_t> mStatePositions;
    std::vector<std::size_t> mOtherPositions; // of the continuous variables that are no states
    std::vector<std::size_t> mInputPositions;
    std::vector<RowFlags> mRowFlags; // by equation
    std::vector<bool> mIsDifferential;
    OptionalExpressions mDerivativeFree;
    std::size_t mRowCount = 0;
    std::vector<std::size_t> mFirstRowOf = std::vector<std::size_t>(mSystem.equations().size());
    std::vector<std::size_t> mFirstColumnOf = std::vector<std::size_t>(mSystem.values().size() + 1);
};

} // namespace

std::optional<LinearModel> buildLinearModel(System const& system, ExpressionType const& types,
                                            Provider const& provider)
{
    return ModelBuilder(system, types, provider).build();
}

} // namespace mf::core::elimination
