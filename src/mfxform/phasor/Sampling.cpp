/*
 * Gives the system's expressions at fixed instants. First each intermediate gets copies for the
 * instants, which are recorded there; then each Integ becomes a weighted sum of samples; last,
 * each equation of the frequency domain becomes one equation for each instant. The stages need
 * this order, since the sampler looks up the recorded copies and does not enter an Integ. Each
 * stage carries out derivatives before it samples.
 */
#include "mfxform/phasor/detail/Sampling.hpp"

#include "mfxform/frame/IntermediateDots.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/platform/expr/Algebra.hpp"

#include <deque>

namespace mf::core::phasor {
namespace {

/// Carries out all derivatives, down to the Dots of variables. It must precede the sampling, which would
/// turn the cosine and sine under a derivative into constants.
class Differentiated {
public:
    Differentiated(System const& system, Calculus const& calculus)
        : mLower(calculus.lower), mExpand(system, mLower)
    {
    }

    Expression operator()(Expression const& e) { return mExpand(mLower(e)); }

private:
    LowerTimeDerivative mLower;
    // Must be declared after mLower, from which it is constructed.
    ExpandIntermediateDots mExpand;
};

/// Gives an expression at one time. Integrals and Dots stay as they are, and so do the slow comparisons.
class Sampler {
public:
    /// Without an instant, intermediates are inlined. Without `slow`, all comparisons are sampled.
    Sampler(Expression time, Instant const* instant, ValueMap const& values, SlowComparisons* slow)
        : mTime(std::move(time)), mInstant(instant), mValues(values), mSlow(slow)
    {
    }

    Expression operator()(Expression const& e) { return mSample(e); }

private:
    Expression sample(Expression const& e)
    {
        switch (e.id()) {
        case Kind::Time: return mTime;
        case Kind::Reference: return sampleReference(e);
        case Kind::Integ: return e;
        case Kind::Delay: return sampleDelay(e.get<Delay>());
        // A slow comparison is kept whole, with its operands unsampled; other operators are
        // rebuilt from sampled operands.
        default: return mSlow && (*mSlow)(e) ? e : mSample.operands(e);
        }
    }

    Expression sampleReference(Expression const& reference)
    {
        ValuePath const& path = reference.path();
        if (mInstant)
            if (auto const found = mInstant->intermediates.find(path); found != mInstant->intermediates.end())
                return found->second == path ? reference : found->second;
        // What has no definition, such as a variable, stays a reference. An intermediate without
        // an entry is replaced by its sampled definition, which is worked out once for each path.
        Expression const* definition = intermediate_definition(mValues, path);
        return definition ? mInlined(path, [&] { return mSample(*definition); }) : reference;
    }

    Expression sampleDelay(Delay const& delay)
    {
        // The operand is read at the earlier time mTime - tau. The recorded copies hold for the
        // instant itself, so this sampler gets no instant and inlines instead. Nested delays add
        // up: at 0.01, a delay of 0.003 inside one of 0.002 reads its operand at 0.01 - 0.002 -
        // 0.003 = 0.005.
        Sampler& earlier =
            mEarlier.try_emplace(delay.tau(), mTime - delay.tau(), nullptr, mValues, mSlow).first->second;
        return Delay(earlier(delay.expression()), delay.tau(), delay.history(), delay.taumax());
    }

    Expression mTime;
    // The instant, the values and the slow comparisons are not owned and must outlive the sampler.
    Instant const* mInstant;
    ValueMap const& mValues;
    SlowComparisons* mSlow;
    DefinitionMemo<Expression> mInlined;
    std::map<Expression, Sampler> mEarlier; // by delay time
    Rewriter mSample{only(Kind::Time, Kind::Reference, Kind::Integ, Kind::Delay, Kind::Op),
                     [this](Expression const& e, Rewriter&) { return sample(e); }};
};

std::deque<Sampler> samplers_for(Instants const& instants, ValueMap const& values, SlowComparisons* slow)
{
    // The rewriter in a Sampler captures its `this`, so a sampler must not move. A deque builds
    // its elements in place and leaves them there as it grows.
    std::deque<Sampler> samplers;
    for (Instant const& instant : instants)
        samplers.emplace_back(instant.time, &instant, values, slow);
    return samplers;
}

bool is_order_comparison(Expression const& e)
{
    return e.is(op::Id::Less) || e.is(op::Id::LessEqual) || e.is(op::Id::Greater) ||
           e.is(op::Id::GreaterEqual);
}

} // namespace

SlowComparisons::SlowComparisons(ValueMap values, Calculus calculus)
    : mValues(std::move(values)),
      mCalculus(std::move(calculus)),
      mBare(only(Kind::Tag, Kind::Reference), [this](Expression const& e, Rewriter&) { return bare(e); })
{
}

// Both sides must change at a rate that is at most parametric. In t < 0.5 the rates are 1 and 0,
// so it is slow; in cos(w*t) < 0.5 the left rate still depends on time, so it is not. Answers are
// remembered for each expression.
bool SlowComparisons::operator()(Expression const& e)
{
    return is_order_comparison(e) &&
           mAnswers(e, [&] { return isSlow(e.operand(0)) && isSlow(e.operand(1)); });
}

bool SlowComparisons::isSlow(Expression const& side)
{
    try {
        Expression const rate = mCalculus.simplify(mCalculus.lower(Der(1, mBare(side))));
        return mCalculus.lower.variabilityChecker()(rate) <= Variability::Parametric;
    } catch (LowerTimeDerivative::InvalidOperand const&) {
        // A side that cannot be differentiated counts as not slow, so its comparison gets sampled.
        return false;
    }
}

// Looks through tags and intermediates, so that a Time within a definition counts in the rate.
Expression SlowComparisons::bare(Expression const& e)
{
    if (e.is(Kind::Tag))
        return mBare(e.get<Tag>().in());
    Expression const* definition = intermediate_definition(mValues, e.path());
    return definition ? mDefinitions(e.path(), [&] { return mBare(*definition); }) : e;
}

Instants instants_at(SamplePoints const& points)
{
    Instants instants;
    for (auto const& [time, weight] : points)
        instants.push_back({time, weight, {}});
    return instants;
}

System create_sampled_intermediates(System const& system, Instants& instants, SecondaryVariableFactory copies,
                                    Provider const& provider)
{
    Differentiated differentiated(system, Calculus(system, provider));
    ValueMap const values = transformValues(system.values(), [&](ValuePath const&, Value const& value) {
        return value.is<Intermediate>() ? mapValue(value, differentiated) : value;
    });

    std::deque<Sampler> samplers = samplers_for(instants, values, nullptr);
    for (auto const& [path, value] : values) {
        if (!value.is<Intermediate>())
            continue;
        for (std::size_t k = 0; k < instants.size(); ++k) {
            // The sampler points to the same Instant that this loop fills, so an intermediate
            // refers to the copies of those before it. One whose sample equals its definition
            // needs no copy and is entered under its own path, as sampleReference expects.
            Expression const sample = samplers[k](*value.definition());
            instants[k].intermediates.emplace(
                path, sample == *value.definition() ? path : copies(Intermediate(sample)));
        }
    }
    // The originals stay beside their copies, because equations of the time domain are not sampled
    // and still refer to them.
    return system.withValues(copies.incorporateCopy(values));
}

System average_integrals(System const& system, Instants const& instants, Calculus const& calculus,
                         ExpressionEvaluator const& constants)
{
    Differentiated differentiated(system, calculus);
    SlowComparisons slow(system.values(), calculus);
    std::deque<Sampler> samplers = samplers_for(instants, system.values(), &slow);

    Rewriter movingAverage(Kind::Integ, [&](Expression const& e, Rewriter& recurse) {
        Integ const sensor = e.get<Integ>();
        // The recursion replaces inner integrals first; the sampler would leave them standing.
        Expression const integrand = differentiated(recurse(sensor.integrand()));
        double const window = std::get<double>(constants(sensor_window(sensor)).value());
        Expressions terms;
        // With a window of 0.02, three weights of 1/3 and samples 1, 2 and 3, the sum is 0.02 * 6
        // / 3 = 0.04.
        for (std::size_t k = 0; k < instants.size(); ++k)
            terms.push_back(window * instants[k].weight * samplers[k](integrand));
        return calculus.simplify(Op(op::Id::Plus, terms));
    });
    return mapSystem(system, movingAverage);
}

// `isTimeDomain` needs an entry for each equation, in the same order. With three instants, one
// equation of each domain gives 1 + 3 = 4 equations.
System sample_equations(System const& system, std::vector<bool> const& isTimeDomain, Instants const& instants,
                        Calculus const& calculus)
{
    Differentiated differentiated(system, calculus);
    SlowComparisons slow(system.values(), calculus);
    std::deque<Sampler> samplers = samplers_for(instants, system.values(), &slow);

    Vector<Equation> equations;
    for (std::size_t i = 0; i < system.equations().size(); ++i) {
        Equation const& equation = system.equations()[i];
        Expression const residual = differentiated(equation.expression());
        if (isTimeDomain[i])
            equations.push_back(equation.withExpression(residual));
        else
            for (Sampler& sample : samplers)
                equations.push_back(equation.withExpression(calculus.simplify(sample(residual))));
    }
    return system.withEquations(std::move(equations));
}

} // namespace mf::core::phasor
