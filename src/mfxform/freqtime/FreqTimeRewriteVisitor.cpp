/*
 * Rewrites one equation at a time, turning sensor integrals into products and, in the frequency
 * domain, the time under a sinusoid into the clock. Three rewriters share the object: one for
 * time-domain equations, and a pair of which the outer hands over to the inner at a sinusoid.
 * Copies of intermediates go into the caller's factory, which has to be incorporated into the
 * values afterwards.
 */
#include "mfxform/freqtime/detail/FreqTimeRewriteVisitor.hpp"

#include "mfxform/freqtime/SourceScan.hpp"
#include "mfxform/platform/expr/Algebra.hpp"

namespace mf::core::freqtime {
namespace {

constexpr KindSet affected = only(Kind::Integ, Kind::Reference, Kind::Time);

} // namespace

FreqTimeRewriteVisitor::FreqTimeRewriteVisitor(System const& system, SecondaryVariableFactory& factory,
                                               Expression clock, double period)
    : mValues(system.values()),
      mFactory(factory),
      mClock(std::move(clock)),
      mPeriod(period),
      mDependsOnTime(holding(only(Kind::Time), system)),
      mIntegrands(Kind::Reference,
                  [this](Expression const& e, Walker&) { mIntegrandValues.insert(e.path()); }),
      mTimeDomain(Kind::Integ, [this](Expression const& e, Rewriter&) { return averaged(e); }),
      mOutsideSinusoids(affected | Kind::Op,
                        [this](Expression const& e, Rewriter&) { return inFrequencyDomain(e, false); }),
      mInsideSinusoids(affected,
                       [this](Expression const& e, Rewriter&) { return inFrequencyDomain(e, true); })
{
}

FreqTimeRewriteVisitor::Result FreqTimeRewriteVisitor::operator()(Expression const& equation,
                                                                  bool isTimeDomain)
{
    mIntegSeen = equation.contains(Kind::Integ);
    Expression rewritten = isTimeDomain ? mTimeDomain(equation) : mOutsideSinusoids(equation);
    return {std::move(rewritten), mIntegSeen};
}

Expression FreqTimeRewriteVisitor::averaged(Expression const& integral)
{
    Expression const integrand = integral.get<Integ>().integrand();
    mIntegrands(integrand);
    // With a base frequency of 50 the period is 0.02, so a sensor of x becomes 0.02 * x.
    return mPeriod * integrand;
}

Expression FreqTimeRewriteVisitor::inFrequencyDomain(Expression const& e, bool inSinusoid)
{
    // Only the outer rewriter matches Op, so nothing below a sinusoid switches back.
    if (e.is(Kind::Op))
        return (is_sinusoid(e) ? mInsideSinusoids : mOutsideSinusoids).operands(e);
    if (e.is(Kind::Integ))
        return averaged(e);
    // In 2 * t + sin(5 * t) only the second t becomes the clock.
    if (e.is(Kind::Time))
        return inSinusoid ? mClock : e;

    Expression const* definition = intermediate_definition(mValues, e.path());
    if (!definition || !mDependsOnTime(e))
        return e;
    // One intermediate may be read on both sides of a sinusoid, hence two copies, made once and
    // remembered. For p = 5 * t, sin(p) gets the copy 5 * clock, and a plain p the copy 5 * t.
    Copies const copies = mCopies(e.path(), [&] { return split(*definition); });
    return inSinusoid ? copies.clocked : copies.plain;
}

FreqTimeRewriteVisitor::Copies FreqTimeRewriteVisitor::split(Expression const& definition)
{
    mIntegSeen |= definition.contains(Kind::Integ);
    Expression plain = mFactory(Intermediate(mOutsideSinusoids(definition)));
    return {std::move(plain), mFactory(Intermediate(mInsideSinusoids(definition)))};
}

} // namespace mf::core::freqtime
