#include "mfxform/elimination/detail/LinearModel.hpp"

#include "mfxform/frame/DomainTags.hpp"
#include "mfxform/frame/Linearizer.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/Propagators.hpp"

namespace mf::core::elimination {
namespace {

class ModelBuilder {
public:
    ModelBuilder(System const& system, ExpressionType const& types, Provider const& provider)
        : mSystem(system), mTypes(types), mProvider(provider), mModel{.values = system.values()}
    {
    }

    std::optional<LinearModel> build() &&
    {
        splitOffDerivatives();
        mModel.block.differentialCount = addEquations(true);
        if (addContinuous(true) != mModel.block.differentialCount)
            return std::nullopt;
        addEquations(false);
        addContinuous(false);
        addInputs();
        addSubsystemValues();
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

    void splitOffDerivatives()
    {
        auto const collectDot = [this](Expression const& e) {
            if (e.is(Kind::Dot))
                mStates.insert(used_path(e).local());
            return e.is(Kind::Dot);
        };
        AffineParts parts =
            split(expressionsOf(mSystem.equations()), free_of(only(Kind::Dot), mModel.values), collectDot);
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
        mModel.remainders = std::move(parts.constantPart);
        std::vector<bool> nonlinear;
        for (auto const& rest : parts.remainder)
            nonlinear.push_back(rest.has_value());
        return nonlinear;
    }

    /// Returns the number of rows so far.
    std::size_t addEquations(bool differential)
    {
        for (std::size_t i = 0; i < mIsDifferential.size(); ++i) {
            if (mIsDifferential[i] != differential)
                continue;
            std::size_t const count = mTypes(mSystem.equations()[i].expression()).numElements();
            mModel.equations.push_back({i, count, mRowCount});
            mRowCount += count;
        }
        return mRowCount;
    }

    /// Returns the number of elements so far.
    std::size_t addContinuous(bool states)
    {
        for (auto const& [path, value] : mSystem.values()) {
            if (!value.is<Continuous>() || mStates.contains(path) != states)
                continue;
            bool const constrained = isConstrained(value.get<Continuous>());
            mModel.continuous.add(path, mTypes, constrained);
            mModel.block.constrained.resize(mModel.continuous.scalarCount(), constrained);
        }
        return mModel.continuous.scalarCount();
    }

    bool isConstrained(Continuous const& variable) const
    {
        return hasFlag(variable.flags(), MFFlagStrings::integFlag()) ||
               hasFlag(variable.flags(), MFFlagStrings::interfaceFlag()) || variable.initial_range() ||
               (variable.priority() != Priority::None &&
                mVariability(variable.initial_value()) > Variability::Parametric);
    }

    void addInputs()
    {
        for (auto const& [path, value] : mSystem.values())
            if (value.is<Input>())
                mModel.inputs.add(path, mTypes);
    }

    void addSubsystemValues()
    {
        // The search below records every value that it meets, and most systems have nothing to find.
        bool isAnyUsed = false;
        for_each_expression(
            mSystem, [&](Expression const& e) { isAnyUsed |= e.contains(Kind::SubsystemReference); },
            Parts::Values | Parts::Equations);
        if (!isAnyUsed)
            return;

        UsedValues const search(intermediate_propagator(mSystem), system_selector<true>(mSystem));
        UsedSet used;
        for (Equation const& equation : mSystem.equations())
            search(equation.expression(), used);
        for (GeneralValuePath const& path : used)
            mModel.subsystemValues.add(path, mTypes);
    }

    void flagRows(std::vector<bool> const& nonlinear)
    {
        LinearBlock& block = mModel.block;
        for (auto const& [equation, count, first] : mModel.equations) {
            Flags const& flags = mSystem.equations()[equation].flags();
            std::size_t const end = first + count;
            block.nonlinear.resize(end, nonlinear[equation]);
            block.frequency.resize(end, hasFlag(flags, DomainTags::domainTagFrequencyRe()) ||
                                            hasFlag(flags, DomainTags::domainTagFrequencyIm()));
            block.complex.resize(end, hasFlag(flags, DomainTags::domainTagComplex()));
            block.delay.resize(end, hasFlag(flags, DomainTags::domainTagDelay()));
            block.integral.resize(end, hasFlag(flags, MFFlagStrings::integFlag()));
            mModel.isLinear &= !nonlinear[equation];
        }
    }

    // An entry that is not constant lies in a row that is never solved, so a one can stand for it.
    void evaluateJacobians()
    {
        Vars const continuous = mModel.continuous.vars();
        Vars const inputs = mModel.inputs.vars();
        Vars const time{Var(Time())};
        Vars const subsystemValues = mModel.subsystemValues.vars();

        Linearizer const linear(mSystem, mModel.values, "partial",
                                {continuous, inputs, time, subsystemValues}, mTypes);
        JacobianBuilder rows = linear.builder();
        for (EquationBlock const& block : mModel.equations)
            rows.row(mSystem.equations()[block.equation].expression());

        mModel.block.Jc = linear.constantsOrOnes(rows, continuous);
        mModel.block.Ju = linear.constantsOrOnes(rows, inputs);
        mModel.block.Jt = linear.constantsOrOnes(rows, time);
        mModel.block.Js = linear.constantsOrOnes(rows, subsystemValues);
    }

    System const& mSystem;
    ExpressionType const& mTypes;
    Provider const& mProvider;
    LinearModel mModel;
    ExpressionVariability mVariability = system_variabilities(mModel.values);

    HashSet<ValuePath> mStates;
    std::vector<bool> mIsDifferential;
    OptionalExpressions mDerivativeFree;
    std::size_t mRowCount = 0;
};

} // namespace

std::optional<LinearModel> buildLinearModel(System const& system, ExpressionType const& types,
                                            Provider const& provider)
{
    return ModelBuilder(system, types, provider).build();
}

} // namespace mf::core::elimination
