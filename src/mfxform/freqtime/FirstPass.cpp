/*
 * Walks the tree of instances from the top system and gathers for each class which equations hold
 * sinusoidal sources, which hold a dot, and the periods of its sensors, along with one base
 * frequency for the whole bundle. In each system the equations are scanned first, then the
 * frequencies of the sinusoids are worked out, and a second scan drops the equations whose
 * sinusoids do not oscillate. Its instances follow. A class is analysed at the first instance that
 * names it; later instances are only checked against the constants which that analysis read. What
 * does not fit ends the pass with a message.
 */
#include "mfxform/frame/Messages.hpp"
#include "mfxform/freqtime/FreqTimeMessages.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/freqtime/detail/Passes.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"
#include "mfxform/values/ScalarFactor.hpp"

#include <cmath>

namespace mf::core::freqtime {
namespace {

using Step = SourceScan::Step;

/// The parameters to which an instance gives constants. Each is evaluated only when it is asked for.
using BoundConstants = HashMap<ValuePath, std::function<Constant()>>;

/// Counts the bound parameters as constant, and what is derived from constants.
ExpressionVariability bound_variabilities(System const& system, BoundConstants const& bound)
{
    ExpressionVariability variabilities;
    // The map of bound constants is captured by reference, so it has to outlive the returned
    // object.
    variabilities.symbolVariabilityFcn([values = ValueLookup(system), unbound = system_variabilities(system),
                                        &bound](ValuePath const& path) -> ExpressionVariability::Answer {
        // Bound parameters are tested first, because the system alone would not count them as
        // constant.
        if (bound.contains(path))
            return Variability::Constant;
        // Answering with the expression makes the variability follow from the definition: a
        // derived parameter 2*k is constant if k is bound.
        if (auto const* derived = values.findAs<DerivedParameter>(path))
            return derived->expression();
        return unbound(path);
    });
    return variabilities;
}

/// A system, as the first instance of its class sees it.
class BoundSystem {
public:
    BoundSystem(System const& system, ExpressionType types, BoundConstants const& bound)
        : mSystem(system),
          mTypes(std::move(types)),
          mBound(bound),
          mVariabilities(bound_variabilities(system, bound)),
          mEvaluator(evaluator(system))
    {
    }

    System const& system() const { return mSystem; }
    ExpressionType const& types() const { return mTypes; }
    bool isConstant(Expression const& e) const { return mVariabilities(e) == Variability::Constant; }
    Constant evaluate(Expression const& e) const { return mEvaluator(e); }

    /// For expressions over other values than just the system's own.
    ExpressionEvaluator evaluator(ValueLookup const& values) const
    {
        ExpressionEvaluator result =
            constant_evaluator(values, mSystem.notes(), defaultWarningHandleFcn(), mTypes.provider());
        // The capture refers to the map itself and not to this object. A path that is not bound
        // answers nullopt, so the evaluator's own symbol function is still needed behind this one.
        SymbolFcn const arguments = [&bound = mBound](ValuePath const& path) {
            auto const found = bound.find(path);
            // Calling the stored function is what evaluates the argument, and also what records
            // the parameter as read.
            return found == bound.end() ? std::nullopt : std::optional(found->second());
        };
        result.symbolFcn(arguments | result.symbolFcn(), 0);
        return result;
    }

private:
    System const& mSystem;
    ExpressionType mTypes;
    BoundConstants const& mBound;
    ExpressionVariability mVariabilities;
    // Built by a member function that reads mSystem, mTypes and mBound, so it must stay declared
    // after them.
    ExpressionEvaluator mEvaluator;
};

void reject_clock_name(System const& system)
{
    for (auto const& entry : system.values())
        if (entry.first.tail().name() == "discTime0")
            throw_message(xform_message("PhasorReservedDiscTimeVariable"));
}

double sensor_period(Expression const& window, BoundSystem const& bound)
{
    // A window that is not constant counts as period 0 and so fails the same check as a negative,
    // infinite or NaN one.
    double const period = bound.isConstant(window) ? std::get<double>(bound.evaluate(window).value()) : 0;
    if (!std::isfinite(period) || period <= 0)
        throw_message(messages::IntegPeriodNonPositive());
    return period;
}

/// Reports the sines and cosines that oscillate, once all arguments are known to be affine in the time.
void find_frequencies(Expressions const& sinusoids, BoundSystem const& bound,
                      FunctionRef<void(Expression const& sinusoid, double frequency)> found)
{
    SecondaryVariableFactory pieces = SecondaryVariableFactory::build(bound.system(), "piece");
    // The split can put parts of an expression into new variables of this factory, so what follows
    // must look names up there as well as in the system.
    ValueLookup const values = ValueLookup(bound.system()).with(pieces);
    ExtractAffineTerm const split = system_extractor(
        bound.system(), bound.types(), [&](Expression const& e) { return bound.isConstant(e); },
        [](Expression const& e) { return e.is(Kind::Time); }, pieces);

    ExpressionPredicate const holdsTime = holding(only(Kind::Time), values);
    std::vector<std::pair<Expression, Expression>> timeTerms;
    // All arguments are checked before the first frequency is reported, so a source that is not
    // affine in the time is rejected before any base frequency is fixed from this system.
    for (Expression const& sinusoid : sinusoids) {
        ExtractAffineTerm::Output const parts = split(sinusoid.operand(0));
        // For sin(a*t + b) the remainder is b. Time left in it means that the argument is not
        // affine.
        if (parts.remainder && holdsTime(*parts.remainder))
            throw_message(messages::NonSinusoidalSourceInFrequencyTime());
        // An argument without the time gives no term here, so its sinusoid is never reported as a
        // source.
        if (parts.affinePart)
            timeTerms.emplace_back(sinusoid, *parts.affinePart);
    }

    ExpressionEvaluator atUnitTime = bound.evaluator(values);
    // With the time set to 1, a term such as 6*t evaluates to its factor 6, the angular frequency.
    atUnitTime.time(1.0);
    for (auto const& [sinusoid, term] : timeTerms) {
        std::optional<double> const omega =
            extract_scalar_factor(atUnitTime(term), ExpressionType::defaultSymbolTypeFcn(), Var(Time()));
        if (!omega)
            throw_message(messages::NonCommensurateFrequencyTimeSources());
        // A factor of 0 means a constant and is not reported. The sign does not matter: a factor
        // of -4*pi gives the frequency 2.
        if (*omega != 0)
            found(sinusoid, std::abs(*omega) / twoPi);
    }
}

/// Undoes the rounding of 2*pi*f / (2*pi).
double snapped(double frequency)
{
    // A frequency a rounding error below 60 becomes 60. One of 0.4 rounds to 0, but that gap is as
    // large as the frequency itself, so with a tolerance below 1 it is kept. The result is then
    // never 0, which sourcesAmong reads as no base frequency yet.
    double const whole = std::round(frequency);
    return std::abs(whole - frequency) <= frequencyTolerance * frequency ? whole : frequency;
}

/// Descends the tree of instances, and analyses each class where it first meets it.
class FirstPass {
public:
    FirstPass(SystemBundle const& bundle, ExpressionTypeBundle const& types, Analysis& analysis)
        : mBundle(bundle), mTypes(types), mAnalysis(analysis)
    {
    }

    void operator()(SystemPath const& path, BoundConstants const& constants)
    {
        BoundSystem const bound(mBundle.system(path), mTypes(path), constants);
        reject_clock_name(bound.system());
        // This enters the system in timeFreqInfos before its instances are taken, and the test
        // below tells a first meeting from a later one by that entry.
        analyseEquations(path, bound);

        for (auto const& entry : bound.system().subsystemInstances()) {
            if (mAnalysis.timeFreqInfos.contains(entry.second.subsystemName()))
                compareWithFirst(entry.second, bound);
            else
                qvf::with_stack_room([&] { analyseClass(entry.second, bound); });
        }
    }

private:
    using UsedConstants = qvf::SequenceMap<ValuePath, Constant>;

    void analyseEquations(SystemPath const& path, BoundSystem const& bound)
    {
        System const& system = bound.system();
        GeneralTimeFreqInfo marks(system.equations().size());
        VarEqnInfo facts;

        // Each sinusoid counts as a source until its frequency is known.
        Expressions sinusoids;
        auto const classify = [&](Expression const& e) {
            if (e.is(Kind::TransferFunction))
                throw_message(xform_message("TransferFunctionNotSupported"));
            if (!is_sinusoid(e))
                return Step::Enter;
            // The sinusoids are collected during the scan, because their frequencies can only be
            // worked out together afterwards.
            sinusoids.push_back(e);
            return Step::Source;
        };
        SourceScan scan(system.values(), classify, [&](Expression const& window) {
            facts.integPeriods.push_back(sensor_period(window, bound));
        });
        for (std::size_t i = 0; i < system.equations().size(); ++i) {
            Usage const usage = scan(system.equations()[i].expression());
            seed_equation(marks, i, usage);
            facts.dotEquations.push_back(usage.holdsDot);
        }
        // The first scan also counted sinusoids that turn out constant, so the marks that rest on
        // those alone are cleared here.
        keepTrueSources(marks.freq.eqns, system, sourcesAmong(sinusoids, bound));

        // A mark can arrive from outside at a variable that no equation here uses.
        for (auto const& [name, value] : system.values())
            if (hasFlag(value, MFFlagStrings::interfaceFlag()))
                marks.varEqnMap.try_emplace(name);

        mAnalysis.timeFreqInfos.insert(path, std::move(marks));
        mAnalysis.varEqnInfos.insert(path, std::move(facts));
    }

    /// The first source of the bundle fixes the base frequency.
    NodeSet sourcesAmong(Expressions const& sinusoids, BoundSystem const& bound)
    {
        NodeSet sources;
        find_frequencies(sinusoids, bound, [&](Expression const& sinusoid, double frequency) {
            // 0 stands for no base frequency yet; find_frequencies does not report zero. The
            // comparison takes the unsnapped frequency, so the tolerance has to cover its
            // rounding.
            if (mAnalysis.baseFrequency == 0)
                mAnalysis.baseFrequency = snapped(frequency);
            else if (!matches_frequency(mAnalysis.baseFrequency, frequency))
                throw_message(messages::NonCommensurateFrequencyTimeSources());
            sources.insert(sinusoid);
        });
        return sources;
    }

    static void keepTrueSources(std::vector<bool>& isSeed, System const& system, NodeSet const& sources)
    {
        auto const classify = [&](Expression const& e) {
            if (!is_sinusoid(e))
                return Step::Enter;
            // A sinusoid that is no source is skipped whole, argument included.
            return sources.contains(e) ? Step::Source : Step::Skip;
        };
        // The periods of the sensors were gathered by the first scan, so this one ignores them.
        SourceScan scan(system.values(), classify, [](Expression const&) {});
        // Marks are only ever cleared here, and an equation without one is not scanned again.
        for (std::size_t i = 0; i < isSeed.size(); ++i)
            isSeed[i] = isSeed[i] && scan(system.equations()[i].expression()).holdsSource;
    }

    void analyseClass(SubsystemInstance const& instance, BoundSystem const& parent)
    {
        UsedConstants used;
        BoundConstants constants;
        for (InstanceArgument const& argument : instance.initList()) {
            if (parent.isConstant(argument.value())) {
                // Nothing is evaluated yet. When the analysis below asks for this parameter, its
                // argument is evaluated in the parent, which in turn records the parent's
                // parameters that it reads.
                constants.try_emplace(argument.name(), [&] {
                    Constant const value = parent.evaluate(argument.value());
                    used.insert(argument.name(), value);
                    return value;
                });
            }
        }
        (*this)(instance.subsystemName(), constants);
        // Stored only after the whole subtree is done, since instances further down can still ask
        // for this class's constants through their own arguments.
        mClassConstants.insert(instance.subsystemName(), std::move(used));
    }

    /// One analysis serves all instances only if they agree on the parameters that it has read.
    void compareWithFirst(SubsystemInstance const& instance, BoundSystem const& parent) const
    {
        HashMap<ValuePath, Expression> arguments;
        for (InstanceArgument const& argument : instance.initList())
            arguments.try_emplace(argument.name(), argument.value());
        // If the first instance had k = 2 and k was read, an instance with k = 3 or without k is
        // rejected, while a parameter that was never read may differ. Evaluating in the parent
        // also records what the parent's own constants contribute, so the check holds at each
        // level above.
        for (auto const& [name, constant] : mClassConstants.at(instance.subsystemName()))
            if (auto const given = arguments.find(name);
                given == arguments.end() || parent.evaluate(given->second) != constant)
                throw_mismatched_instances(instance.subsystemName());
    }

    SystemBundle const& mBundle;
    ExpressionTypeBundle const& mTypes;
    Analysis& mAnalysis;
    qvf::SequenceMap<ClassName, UsedConstants> mClassConstants;
};

} // namespace

bool matches_frequency(double baseFrequency, double frequency)
{
    // The gap is measured against the base: for a base of 60 it may be at most 60 times the
    // tolerance. Multiples of the base get no special treatment.
    return std::abs(baseFrequency - frequency) <= baseFrequency * frequencyTolerance;
}

Analysis first_pass(SystemBundle const& bundle, ExpressionTypeBundle const& types)
{
    Analysis analysis;
    // No instance gives arguments to the top system, so it starts without bound constants and its
    // parameters keep their own variability.
    FirstPass(bundle, types, analysis)(SystemPath(), BoundConstants());
    return analysis;
}

} // namespace mf::core::freqtime
