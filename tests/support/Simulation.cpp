/*
 * Simulates a flat system with the IDA solver. One class turns the system into functions of time,
 * values and derivatives; another owns the current state, finds consistent starting values and
 * drives IDA. Modes stay fixed while IDA integrates. At a zero crossing the run stops, the modes
 * are read anew just behind it, the state is made consistent again, and IDA restarts from there.
 * Values and observables are evaluated at the state last reached.
 */
#include "support/Simulation.hpp"

#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/SystemTypes.hpp"
#include "support/Model.hpp"

#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_dense.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace support {
namespace {

using Numbers = std::vector<double>;

// `y` and `yp` run in parallel: entry i of `yp` is the derivative of entry i of `y`, with arrays
// laid out element by element.
struct State {
    double time = 0;
    Numbers y;
    Numbers yp;
};

void require(bool holds, std::string const& complaint)
{
    if (!holds)
        throw std::runtime_error("Simulation: " + complaint);
}

// Joins the elements of all records into one list, in record order: a scalar equation followed by
// a vector of three gives four numbers.
template <class Records>
Numbers elements_of(Records const& records, ExpressionEvaluator const& evaluate)
{
    Numbers numbers;
    for (auto const& record : records) {
        Constant const value = evaluate(record.expression());
        for (std::size_t i = 0; i < value.numElements(); ++i)
            numbers.push_back(value.real(i));
    }
    return numbers;
}

/// A system as functions of a numeric state.
class Dae {
public:
    // `mTypes` reads the provider from `mScenario`, because `scenario` has been moved from by
    // then. This relies on `mScenario` being declared before `mTypes`.
    Dae(System const& system, Scenario scenario)
        : mSystem(system), mScenario(std::move(scenario)), mTypes(system_types(system, mScenario.provider))
    {
        require(system.subsystemInstances().empty(), "the system is not flat");
        // Held values are looked up before definitions, so a number given here overrides the
        // parameter's own.
        for (auto const& [name, value] : mScenario.parameters)
            mHeld.insert(path(name), value);
        for (auto const& [name, signal] : mScenario.inputs)
            mInputs.insert(path(name), signal);
    }

    System const& system() const { return mSystem; }

    /// Numbers the unknowns; call it once, first.
    State initialState()
    {
        State start;
        for (auto const& [key, value] : mSystem.values()) {
            if (!value.asVariable())
                continue;
            // Evaluated with what has been numbered or held so far, so an initial value may use
            // only variables that come earlier in the list.
            Constant const initial = at(start)(value.asVariable()->initial_value());
            // Variables that are not continuous keep their initial value; they are no unknowns of
            // the solver.
            if (!value.is<Continuous>()) {
                mHeld.insert(key, initial);
                continue;
            }
            // The offset is the count of elements so far: a scalar followed by a vector of three
            // gets 0, the vector gets 1, and `y` ends with four entries.
            mOffsets.insert(key, start.y.size());
            for (std::size_t i = 0; i < initial.numElements(); ++i)
                start.y.push_back(initial.real(i));
            start.yp.resize(start.y.size());
            // An absolute tolerance of 1e-6 or less gives 1, and one of 1e-3 gives 1000. The
            // entries belong to elements, not variables, so they line up with `y`.
            mMagnitudes.resize(start.y.size(), std::max(1.0, 1e6 * value.get<Continuous>().abstol()));
        }
        return start;
    }

    /// How large each element may be expected to get: scaled variables are far from 1.
    Numbers const& magnitudes() const { return mMagnitudes; }

    Numbers residuals(State const& state) const { return elements_of(mSystem.equations(), at(state)); }
    Numbers crossings(State const& state) const { return elements_of(mSystem.zcs(), at(state)); }

    /// Sets each mode to its definition, in order, and tells whether one has changed.
    bool updateModes(State const& state)
    {
        bool changed = false;
        for (auto const& [key, value] : mSystem.values()) {
            if (!value.is<Mode>())
                continue;
            // `at` reads the modes already updated in this pass, so a mode may depend on earlier
            // ones.
            Constant const now = at(state)(*value.definition());
            // A mode seen for the first time counts as changed; testing that first also keeps `at`
            // from being asked for a missing key.
            changed |= !mHeld.contains(key) || mHeld.at(key) != now;
            mHeld.assign(key, now);
        }
        return changed;
    }

    /// It refers to the state.
    ExpressionEvaluator at(State const& state) const
    {
        ExpressionEvaluator evaluate = constant_evaluator(mSystem, mScenario.provider);
        // Newton steps and probes evaluate points off the solution, where an implicit assert may
        // fail although the solution meets it.
        evaluate.implicitAssertsOff();
        evaluate.expressionType(mTypes);
        evaluate.time(state.time);
        evaluate.startTime(0.0);
        // First derivatives come from `yp`; the function below serves the plain values.
        evaluate.symbolFcn([this, &state](ValuePath const& key) { return slice(key, state.yp); }, 1);
        evaluate.recursiveSymbolFcn(
            [this, &state](ValuePath const& key,
                           ExpressionEvaluator const& inner) -> std::optional<Constant> {
                // This lookup has to come first. It freezes the modes between updates: if their
                // definitions were evaluated here, the residuals would jump within an IDA step.
                if (Constant const* held = mHeld.find(key))
                    return *held;
                // A signal gives one number, which is spread over the variable's type.
                if (auto const* signal = mInputs.find(key))
                    return make_constant(mTypes(key), (*signal)(state.time));
                Expression const* definition = mSystem.values().at(key).definition();
                // What has no definition must be an unknown. `inner` resolves the names within a
                // definition by these same rules.
                return definition ? inner(*definition) : slice(key, state.y);
            });
        return evaluate;
    }

private:
    std::optional<Constant> slice(ValuePath const& key, Numbers const& numbers) const
    {
        std::size_t const* offset = mOffsets.find(key);
        // A name without an offset has no entry in the state, so no value is given.
        if (!offset)
            return std::nullopt;
        Type const type = mTypes(key);
        if (type.isScalar())
            return Constant(numbers[*offset]);
        return Array<double>(type.size(), [&](std::size_t i) { return numbers[*offset + i]; });
    }

    System mSystem;
    Scenario mScenario;
    ExpressionType mTypes;
    Numbers mMagnitudes;
    qvf::SequenceMap<ValuePath, std::size_t> mOffsets;
    qvf::SequenceMap<ValuePath, Constant> mHeld;
    qvf::SequenceMap<ValuePath, std::function<double(double)>> mInputs;
};

/// The elements whose derivative matters, probed away from special points.
std::vector<bool> differential_elements(Dae const& dae, State probe)
{
    // Zeros would hide dependencies, as x * dot(y) does not depend on dot(y) at x = 0. The shifts
    // differ slightly between elements, about 0.100 for the first and 0.108 for the second, so
    // that equal values do not cancel.
    for (std::size_t i = 0; i < probe.y.size(); ++i)
        probe.y[i] += 0.1 + 0.01 * std::sin(static_cast<double>(i));
    Numbers const base = dae.residuals(probe);
    std::vector<bool> differential;
    for (double& derivative : probe.yp) {
        // `derivative` is an element of `probe`, so the residuals see the change. An exact
        // comparison suffices: without the derivative in any equation, the same numbers come out
        // again.
        derivative += 1;
        differential.push_back(dae.residuals(probe) != base);
        derivative -= 1;
    }
    return differential;
}

/// Newton's method for the algebraic elements and the derivatives of the others. It goes on to the
/// rounding level, so that the signs that decide modes can be trusted right after a crossing.
void make_consistent(Dae const& dae, std::vector<bool> const& differential, State& state)
{
    auto const n = static_cast<sunindextype>(state.y.size());
    // The unknown at i is the derivative of a differential element, whose value is kept, or the
    // value of an algebraic one. This makes as many unknowns as equations.
    auto const unknown = [&](sunindextype i) -> double& {
        return differential[i] ? state.yp[i] : state.y[i];
    };
    double previousStep = HUGE_VAL;
    if (n == 0)
        return;
    for (int iteration = 0; iteration < 50; ++iteration) {
        // Holds the residuals at first; the linear solver then overwrites them with the Newton
        // step.
        Numbers step = dae.residuals(state);
        std::vector<Numbers> columns;
        std::vector<double*> jacobian;
        for (sunindextype j = 0; j < n; ++j) {
            double const saved = unknown(j);
            // The increment follows the size of the element: a value of 1000 with magnitude 1 is
            // moved by 0.001.
            double const h = 1e-6 * std::max(dae.magnitudes()[j], std::abs(saved));
            unknown(j) += h;
            Numbers& column = columns.emplace_back(dae.residuals(state));
            // Assigns the saved value, since subtracting `h` could leave a rounding error.
            unknown(j) = saved;
            std::ranges::transform(column, step, column.begin(),
                                   [h](double a, double b) { return (a - b) / h; });
            // The pointer stays valid when `columns` grows, since moving a vector keeps its
            // buffer. The reference `column` does not, and is used only within this round.
            jacobian.push_back(column.data());
        }

        std::vector<sunindextype> pivots(n);
        // The factorization returns nonzero when it meets a zero pivot. The array holds one
        // pointer for each column, as the function expects.
        require(SUNDlsMat_denseGETRF(jacobian.data(), n, n, pivots.data()) == 0,
                "the system is singular, or its index is above 1");
        SUNDlsMat_denseGETRS(jacobian.data(), n, pivots.data(), step.data());
        double largest = 0;
        for (sunindextype i = 0; i < n; ++i) {
            unknown(i) -= step[i];
            require(std::isfinite(unknown(i)), "a value is not finite");
            largest =
                std::max(largest, std::abs(step[i]) / std::max(dae.magnitudes()[i], std::abs(unknown(i))));
        }
        // Stops when the relative step is negligible, or when it is small and no longer halves,
        // which marks the rounding level. After 3e-13, a step of 2e-13 ends the loop, but 1e-12
        // after 1e-6 goes on.
        if (largest < 1e-14 || (largest < 1e-9 && largest > previousStep / 2))
            return;
        previousStep = largest;
    }
    require(false, "no consistent values were found");
}

} // namespace

class Simulation::Solver {
public:
    // `dae` must be declared before `state`, which is made from it.
    Solver(System const& system, Scenario scenario)
        : dae(system, std::move(scenario)), state(dae.initialState())
    {
        dae.updateModes(state);
        // Counts elements, not equations, so a vector equation of three balances three scalar
        // unknowns.
        require(dae.residuals(state).size() == state.y.size(), "the system is not square");
        // The probe runs once, after the modes have their first values, and its result is used for
        // the whole run.
        mDifferential = differential_elements(dae, state);
        settle();
        // Initial equations are only checked here; the start comes from the variables' initial
        // values and the equations.
        for (double const residual : elements_of(system.initial_equations(), dae.at(state)))
            require(std::abs(residual) < 1e-9, "the initial values contradict an initial equation");
        // Without unknowns `mIda` stays null, and advancing only sets the time and updates the
        // modes.
        if (!state.y.empty())
            startIda();
    }

    // IDA keeps a pointer to this object and to the buffers of `state`, so a copy would share
    // both.
    Solver(Solver const&) = delete;
    Solver& operator=(Solver const&) = delete;

    // The context goes last, because everything else was created in it. The vectors are views, so
    // destroying them leaves the numbers in `state`.
    ~Solver()
    {
        IDAFree(&mIda);
        SUNLinSolFree(mLinearSolver);
        SUNMatDestroy(mMatrix);
        for (N_Vector vector : {mY, mYp})
            N_VDestroy(vector);
        SUNContext_Free(&mContext);
    }

    void advanceTo(double end)
    {
        while (mIda && state.time < end) {
            // Keeps IDA from stepping beyond `end` and interpolating back, which would evaluate
            // the model at times not asked for.
            IDASetStopTime(mIda, end);
            int const outcome = IDASolve(mIda, end, &state.time, mY, mYp, IDA_NORMAL);
            require(outcome >= 0, mComplaint);
            // A crossing ends the solve early, so the loop goes on until `end` is reached.
            if (outcome == IDA_ROOT_RETURN)
                cross();
        }
        state.time = end;
        // Replaces the solver's values, which are only within its tolerance, by ones that meet the
        // equations to rounding level.
        settle();
    }

    Dae dae;
    State state;
    Numbers switchings;

private:
    // Values and modes depend on each other, so both are updated in turn until a round changes no
    // mode. The state is then consistent with the modes in force.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            make_consistent(dae, mDifferential, state);
            if (!dae.updateModes(state))
                return;
        }
        require(false, "the modes do not settle");
    }

    /// Conditions are undecided on the crossing itself, so they are read just behind it.
    void cross()
    {
        constexpr double behind = 1e-9;
        // The crossing itself is recorded, not the shifted time: one found at 2 is listed as 2,
        // though the run goes on from 2.000000001.
        double const time = state.time;
        state.time += behind;
        // A straight step along the derivatives. The algebraic elements are then corrected under
        // the old modes, before the new ones are read.
        for (std::size_t i = 0; i < state.y.size(); ++i)
            state.y[i] += behind * state.yp[i];
        make_consistent(dae, mDifferential, state);
        // A crossing that changes no mode leaves no entry, and further changes while settling add
        // none.
        if (dae.updateModes(state))
            switchings.push_back(time);
        settle();
        // The solver's history from before the crossing no longer fits, since derivatives and
        // algebraic values may have jumped.
        IDAReInit(mIda, state.time, mY, mYp);
    }

    void startIda()
    {
        auto const n = static_cast<sunindextype>(state.y.size());
        SUNContext_Create(nullptr, &mContext);
        // The vectors share the buffers of `state`, so IDA writes its results straight into it.
        // Neither list may be resized from here on.
        mY = N_VMake_Serial(n, state.y.data(), mContext);
        mYp = N_VMake_Serial(n, state.yp.data(), mContext);
        mMatrix = SUNDenseMatrix(n, n, mContext);
        mLinearSolver = SUNLinSol_Dense(mY, mMatrix, mContext);

        mIda = IDACreate(mContext);
        // Installed before the other settings, so that `mComplaint` holds the text when a later
        // call fails.
        IDASetErrHandlerFn(
            mIda,
            [](int, char const*, char const*, char* text, void* self) {
                static_cast<Solver*>(self)->mComplaint = text;
            },
            this);
        IDAInit(
            mIda,
            [](double t, N_Vector y, N_Vector yp, N_Vector out, void* self) {
                return static_cast<Solver*>(self)->call(&Dae::residuals, t, y, yp, N_VGetArrayPointer(out));
            },
            0, mY, mYp);
        IDARootInit(mIda, static_cast<int>(dae.crossings(state).size()),
                    [](double t, N_Vector y, N_Vector yp, double* out, void* self) {
                        return static_cast<Solver*>(self)->call(&Dae::crossings, t, y, yp, out);
                    });
        // The callbacks cast this pointer back, so it must be set before the first solve.
        IDASetUserData(mIda, this);
        IDASetLinearSolver(mIda, mLinearSolver, mMatrix);
        constexpr double accuracy = 1e-10;
        // A copy, because the scaling below writes into it. IDA keeps its own copy of the
        // tolerances, so the vector can go at once. A magnitude of 1000 gives an absolute
        // tolerance of 1e-7.
        Numbers magnitudes = dae.magnitudes();
        N_Vector tolerances = N_VMake_Serial(n, magnitudes.data(), mContext);
        N_VScale(accuracy, tolerances, tolerances);
        IDASVtolerances(mIda, accuracy, tolerances);
        N_VDestroy(tolerances);
        IDASetMaxNumSteps(mIda, 100'000);
        IDASetMaxStep(
            mIda, 0.05); // a purely algebraic model has nothing else to keep it from leaping over crossings

        // IDA expects 1 for a differential element and 0 for an algebraic one. The suppression
        // below uses this to leave the algebraic ones out of the error test.
        Numbers kinds(mDifferential.begin(), mDifferential.end());
        N_Vector ids = N_VMake_Serial(n, kinds.data(), mContext);
        IDASetId(mIda, ids);
        N_VDestroy(ids);
        IDASetSuppressAlg(mIda, SUNTRUE);
    }

    // Bridges IDA's vectors and the member functions. It builds a state from the arguments, since
    // IDA tries points that differ from `state`. `out` must have room for all the numbers, which
    // the check for squareness ensures for the residuals.
    int call(Numbers (Dae::*function)(State const&) const, double t, N_Vector y, N_Vector yp,
             double* out) const
    {
        auto const numbers = [](N_Vector v) {
            return Numbers(N_VGetArrayPointer(v), N_VGetArrayPointer(v) + N_VGetLength(v));
        };
        std::ranges::copy((dae.*function)({t, numbers(y), numbers(yp)}), out);
        return 0;
    }

    std::vector<bool> mDifferential;
    std::string mComplaint;
    SUNContext mContext = nullptr;
    N_Vector mY = nullptr; // these two are views of `state`
    N_Vector mYp = nullptr;
    SUNMatrix mMatrix = nullptr;
    SUNLinearSolver mLinearSolver = nullptr;
    void* mIda = nullptr;
};

Simulation::Simulation(System const& system, Scenario scenario)
    : mSolver(std::make_unique<Solver>(system, std::move(scenario)))
{
}

// Defined here, where `Solver` is complete, as the owning pointer needs that to delete it.
Simulation::~Simulation() = default;

Simulation& Simulation::advanceTo(double time)
{
    mSolver->advanceTo(time);
    return *this;
}

// Uses the modes last settled, so the result belongs to the time reached by the last advance.
Constant Simulation::value(Expression const& e) const
{
    return mSolver->dae.at(mSolver->state)(e);
}

double Simulation::observe(std::string_view name, std::size_t element) const
{
    return value(mSolver->dae.system().observables().at(path(name)).expression()).real(element);
}

std::vector<double> const& Simulation::switchings() const
{
    return mSolver->switchings;
}

} // namespace support
