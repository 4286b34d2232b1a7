// Sorts the summands of the equations by kind, and numbers the variables.

#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"
#include "mfxform/scaling/detail/IrhcStages.hpp"
#include "mfxform/scaling/detail/SinusoidIntegrator.hpp"

#include <algorithm>

namespace mf::core::irhc {
namespace {

/// Takes one kind of term after the other out of what is left of the equations.
class Splitter {
public:
    // mForm comes first among the members because the constant test is built from mForm.values.
    // mRest begins as the whole expression of each equation, and each later take narrows it.
    Splitter(System const& system, ExpressionType const& types)
        : mForm{system, types, system.values(), std::vector<SplitEquation>(system.equations().size()),
                {},     {}},
          mIsConstant(constant_test(mForm.values)),
          mRest(expressionsOf(system.equations()))
    {
    }

    // Moves the form out, so a splitter serves for one call. Gives nothing if no Dot occurs, if
    // the mass matrix would not be square, or, without `extend`, if an equation keeps a summand of
    // no known kind.
    std::optional<LinearForm> split(bool extend, bool dcfix) &&
    {
        takeDerivatives();
        if (mDifferentiated.empty() || !numberStates())
            return std::nullopt;
        // Without dcfix a sinusoid stays in mRest. It then counts as a remainder, or makes the
        // whole split fail if `extend` is off.
        if (dcfix)
            take(&SplitEquation::sinusoids, is_sinusoid);
        takeVariables();
        if (!extend && std::ranges::any_of(mRest, [](auto const& rest) { return rest.has_value(); }))
            return std::nullopt;

        // The order matters: integrateSinusoids passes over equations with a remainder, and
        // numberVariables needs the states from numberStates and the subsystem values that
        // takeVariables has noted.
        markRemainders();
        numberVariables();
        if (dcfix)
            integrateSinusoids();
        return std::move(mForm);
    }

private:
    /// Returns the constant parts.
    OptionalExpressions take(std::optional<Expression> SplitEquation::*part, ExtractAffineTerm::Test isTerm)
    {
        // The split gets mForm.values to work on, so the parts must be read with these values and
        // not with the system's own.
        AffineParts parts =
            affineSplit(mRest, mForm.system.observables(), mForm.values, mIsConstant, std::move(isTerm),
                        mForm.types.subsystemSymbolTypeFcn(), mForm.types.provider());
        for (std::size_t i = 0; i < mRest.size(); ++i)
            mForm.equations[i].*part = std::move(parts.affinePart[i]);
        mRest = std::move(parts.remainder);
        return std::move(parts.constantPart);
    }

    void takeDerivatives()
    {
        // The test also takes notes: it records each differentiated path, on which numberStates
        // depends. A Dot without a column is taken here too, and markRemainders flags its equation
        // later. This first take alone stores the constants; those of later takes are dropped.
        OptionalExpressions constants = take(&SplitEquation::derivatives, [&](Expression const& e) {
            if (!e.is(Kind::Dot))
                return false;
            mDifferentiated.insert(used_path(e).local());
            mHasDotWithoutColumn = mHasDotWithoutColumn || isDotWithoutColumn(e);
            return true;
        });
        for (std::size_t i = 0; i < constants.size(); ++i)
            mForm.equations[i].constant = std::move(constants[i]);
    }

    void takeVariables()
    {
        // Subsystem values are noted as they are met, since the system's own map does not list
        // them and numberVariables must still give them columns.
        take(&SplitEquation::variables, [&](Expression const& e) {
            if (e.is(Kind::SubsystemReference)) {
                mSubsystemValues.insert(e.subsystemPath());
                return true;
            }
            return e.is(Kind::Reference) && mForm.values.at(e.path()).is<Continuous, Input>();
        });
    }

    bool isDotWithoutColumn(Expression const& e) const
    {
        // Columns exist for the first derivatives of continuous variables alone, so a Dot of level
        // 2 has none, and neither has the Dot of an input.
        return e.is(Kind::Dot) &&
               (e.get<Dot>().level() != 1 || !mForm.values.at(used_path(e).local()).is<Continuous>());
    }

    void markRemainders()
    {
        // Looks through mForm.values, because a derivative part can name an intermediate that
        // holds the Dot. The flag spares this search in systems where no such Dot was met.
        auto const losesDot = holding(
            ExpressionPredicate([this](Expression const& e) { return isDotWithoutColumn(e); }), mForm.values);
        for (std::size_t i = 0; i < mRest.size(); ++i) {
            SplitEquation& equation = mForm.equations[i];
            equation.hasRemainder =
                mRest[i] || (mHasDotWithoutColumn && equation.derivatives && losesDot(*equation.derivatives));
        }
    }

    /// Tells whether the mass matrix is square.
    bool numberStates()
    {
        for (auto const& [path, value] : mForm.system.values())
            if (value.is<Continuous>() && mDifferentiated.contains(path))
                mForm.states.add(path, mForm.types);

        // Counts elements, not equations: differential equations with 3 and 1 elements give 4
        // rows, which match a state of 3 elements and a scalar one. Equations without a Dot do not
        // count.
        std::size_t rows = 0;
        for (std::size_t i = 0; i < mForm.equations.size(); ++i) {
            read_ahead(mForm.system, mForm.system.equations()[i]);
            if (mForm.equations[i].isDifferential())
                rows += mForm.types(mForm.system.equations()[i].expression()).numElements();
        }
        return rows == mForm.states.scalarCount();
    }

    void numberVariables()
    {
        auto const addAll = [&](ValueKind kind) {
            for (auto const& [path, value] : mForm.system.values())
                if (value.id() == kind)
                    mForm.variables.add(path, mForm.types);
        };
        // Starting from a copy gives each state the same column here as in mForm.states. The pass
        // over continuous variables meets the states again and relies on `add` to keep their
        // places.
        mForm.variables = mForm.states;
        addAll(ValueKind::Continuous);
        for (SubsystemValuePath const& path : mSubsystemValues)
            mForm.variables.add(path, mForm.types);
        addAll(ValueKind::Input);
    }

    void integrateSinusoids()
    {
        // Comes after the last take, because the integrator copies the values and must find the
        // pieces in them. One integrator serves all equations, so shared intermediates are
        // integrated once.
        SinusoidIntegrator integrate(mForm.system, mForm.values, mForm.types);
        for (SplitEquation& equation : mForm.equations)
            if (equation.sinusoids && !equation.hasRemainder)
                equation.integral = integrate(*equation.sinusoids);
    }

    LinearForm mForm;
    ExtractAffineTerm::Test mIsConstant;
    // What no take has claimed so far, with one entry for each equation, empty once nothing is
    // left.
    OptionalExpressions mRest;
    HashSet<ValuePath> mDifferentiated;
    bool mHasDotWithoutColumn = false;
    qvf::SequenceSet<SubsystemValuePath> mSubsystemValues;
};

} // namespace

std::optional<LinearForm> linear_form(System const& system, ExpressionType const& types, bool extend,
                                      bool dcfix)
{
    return Splitter(system, types).split(extend, dcfix);
}

} // namespace mf::core::irhc
