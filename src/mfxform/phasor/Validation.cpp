/*
 * Checks that a system suits a transform with one harmonic at most, and derives the frequencies
 * and sample points from its sources. A scan walks observables, equations and events and calls
 * back into SourceFinder, which writes frequencies and sensor periods straight into the shared
 * Result. Only after the whole scan is the base frequency chosen and compared with what was found.
 * A system that does not fit ends in a thrown message; otherwise the caller gets the seeds
 * collected from the equations.
 */
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/freqtime/FreqTimeMessages.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/phasor/detail/Sampling.hpp"
#include "mfxform/phasor/detail/Stages.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"

#include <cmath>
#include <limits>

namespace mf::core::phasor {
namespace {

using Step = SourceScan::Step;

bool is_time(Expression const& e)
{
    return e.is(Kind::Time);
}

/// The hooks of the scan: they record the frequencies and periods, and reject other uses of the time.
class SourceFinder {
public:
    SourceFinder(System const& system, ExpressionType const& types, Settings const& settings, Result& result)
        : mSettings(settings),
          mResult(result),
          mPieces(SecondaryVariableFactory::build(system, "phony")),
          mValues(ValueLookup(system).with(mPieces)),
          mSplitByTime(system_extractor(system, types, free_of(only(Kind::Time), system), is_time, mPieces)),
          mSplitBySlope(
              system_extractor(mValues, system_types(mValues, types), parametricTest(), is_time, mPieces)),
          mAtUnitTime(
              constant_evaluator(mValues, system.notes(), defaultWarningHandleFcn(), types.provider())),
          mIsSlowComparison(system.values(), Calculus(system, types.provider()))
    {
        // At time 1 the term w*time has the value w, so evaluating it yields the angular frequency
        // directly.
        mAtUnitTime.time(1.0);
    }

    // The order matters: a bare time is rejected, so a permitted use of it must be caught at the
    // node above. A sinusoid whose angle does not split falls through and is normally entered, and
    // the time inside it is then rejected.
    Step classify(Expression const& e)
    {
        if (is_time(e))
            throw_message(messages::NonSinusoidalSourceInFrequencyTime());
        if (e.is(Kind::TransferFunction)) {
            if (mSettings.transferFunctionMode != Settings::withTransferFunctions)
                throw_message(xform_message("TransferFunctionNotSupported"));
            return Step::Skip;
        }
        if (std::optional<Expression> const term = is_sinusoid(e) ? timeTerm(e.operand(0)) : std::nullopt) {
            addSource(*term);
            return Step::Source;
        }
        return mIsSlowComparison(e) ? Step::Skip : Step::Enter;
    }

    void addSensor(Expression const& window)
    {
        double const length = std::get<double>(mAtUnitTime(window).value());
        if (std::isnan(length))
            throw_message(messages::IntegPeriodNonPositive());
        // The sign is dropped: a window of -0.02 counts as a period of 0.02. Whether it fits the
        // base frequency is checked once all sources are known.
        mResult.sensorPeriods.insert(std::abs(length));
    }

private:
    // Called from the constructor's initialiser list, so it may use only members declared ahead of
    // mSplitBySlope, as mValues is.
    ExtractAffineTerm::Test parametricTest() const
    {
        return [variabilities = system_variabilities(mValues)](Expression const& e) {
            return variabilities(e) <= Variability::Parametric;
        };
    }

    /// The w*time of an angle w*time + phase, if w is at most parametric.
    std::optional<Expression> timeTerm(Expression const& angle) const
    {
        // The first split asks only that w be free of time, the second that it be at most
        // parametric. For 2*pi*50*time + 1 the result is the term 2*pi*50*time, without the phase.
        ExtractAffineTerm::Output const byTime = mSplitByTime(angle);
        if (byTime.remainder)
            return std::nullopt;
        ExtractAffineTerm::Output const bySlope = mSplitBySlope(byTime.affinePart);
        return bySlope.remainder ? std::nullopt : bySlope.affinePart;
    }

    void addSource(Expression const& timeTerm)
    {
        // No value means that w depends on something not known yet, so no frequency can be fixed.
        std::optional<Constant> const omega = mAtUnitTime.tryEvaluate(timeTerm);
        if (!omega)
            throw_message(xform_message("ParametricSinusoidalSource"));
        if (!omega->isFinite())
            throw_message(messages::NonCommensurateFrequencyTimeSources());
        // An array angle gives one frequency for each element. Zeros are left out, since they
        // would otherwise become the base frequency, and -50 is recorded as 50.
        for (std::size_t i = 0; i < omega->numElements(); ++i)
            if (double const frequency = omega->real(i) / twoPi; frequency != 0)
                mResult.sourceFrequencies.insert(std::abs(frequency));
    }

    Settings const& mSettings;
    Result& mResult;
    // The order of declaration counts from here on: mValues is built with mPieces, and the second
    // split and the evaluator are built with mValues.
    SecondaryVariableFactory mPieces;
    ValueLookup mValues;
    ExtractAffineTerm mSplitByTime;
    ExtractAffineTerm mSplitBySlope;
    ExpressionEvaluator mAtUnitTime;
    SlowComparisons mIsSlowComparison;
};

TimeFreqInfo scan_system(System const& system, SourceFinder& finder)
{
    SourceScan scan(system.values(), std::bind_front(&SourceFinder::classify, &finder),
                    std::bind_front(&SourceFinder::addSensor, &finder));
    auto const scanOnly = [&](Expression const& e) { scan(e); };

    TimeFreqInfo seeds(system.equations().size());
    // Observables and events are scanned for their sources and errors alone; only equations leave
    // seeds, each under its own index.
    for_each_expression(system, scanOnly, Parts::Observables);
    for (std::size_t i = 0; i < system.equations().size(); ++i)
        seed_equation(seeds, i, scan(system.equations()[i].expression()));
    for_each_expression(system, scanOnly, Parts::Events);
    return seeds;
}

void check_against_base(Result const& found)
{
    double const base = found.baseFrequency;
    // The nearest multiple of the base. With a base of 50, 100 gives 2 and is refused below as too
    // high, while 120 also gives 2 but is off by 0.4 of the base.
    auto const harmonic = [&](double frequency) { return std::floor(frequency / base + 0.5); };

    for (double const frequency : found.sourceFrequencies)
        if (std::abs((frequency - harmonic(frequency) * base) / base) > frequencyTolerance)
            throw_message(messages::NonCommensurateFrequencyTimeSources());
    if (harmonic(*found.sourceFrequencies.rbegin()) > 1)
        throw_message(xform_message("FrequencyExceedMaxMode"));
    // The deviation is relative to one period: with a base of 50, 0.02 gives 0 and 0.04 gives 1.
    for (double const period : found.sensorPeriods)
        if (std::abs((period - 1 / base) * base) > frequencyTolerance)
            throw_message(xform_message("InconsistentSensorBaseFrequency"));
}

void choose_one_harmonic(Settings const& settings, Result& result)
{
    if (settings.harmonicCount != 1)
        throw_message(xform_message("OneHarmonicOnly"));
    // The set is ordered, so this is the lowest frequency. It must be stored before the check,
    // which reads it from the result.
    double const base = result.baseFrequency = *result.sourceFrequencies.begin();
    check_against_base(result);

    // As many samples as a variable has unknowns: an offset and two amplitudes.
    constexpr int samples = 3;
    result.angularFrequencies = {0, twoPi * base};
    // Equal steps over one period with equal weights: a base of 50 gives the times 0, 1/150 and
    // 2/150, each weighing 1/3. There the cosine is 1, -1/2 and -1/2, so its average vanishes and
    // the offset remains.
    for (int n = 0; n < samples; ++n)
        result.samplePoints.emplace_back(n / (samples * base), 1.0 / samples);
}

void choose_offsets_only(Settings const& settings, Result& result)
{
    if (settings.harmonicCount != 0)
        throw_message(xform_message("NoSinusoidalSourcesFound"));
    // No period exists here. NaN compares unequal even to itself, so test for it with isnan.
    result.baseFrequency = std::numeric_limits<double>::quiet_NaN();
    result.angularFrequencies = {0};
    result.samplePoints = {{0.0, 1.0}};
}

} // namespace

TimeFreqInfo validate_phasor(System const& system, ExpressionType const& types, Settings const& settings,
                             Result& result)
{
    // The finder adds to the result it is given, so the source frequencies must be empty on entry.
    SourceFinder finder(system, types, settings, result);
    TimeFreqInfo seeds = scan_system(system, finder);
    if (result.sourceFrequencies.empty())
        choose_offsets_only(settings, result);
    else
        choose_one_harmonic(settings, result);
    return seeds;
}

} // namespace mf::core::phasor
