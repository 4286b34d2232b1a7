/*
 * Classifies expressions by how they vary when the time domain is held fixed, so that variables
 * flagged as time count as constant and other continuous variables do not. Each case pairs an
 * expression with its expected variability, and names that the system lacks must abort.
 */
#include "mfxform/freqtime/freqtime_sys_variabilities.hpp"
#include "support/Testing.hpp"

namespace mf::core {
namespace {

using namespace support;

TEST(FreqTimeVariability, HoldsTheTimeDomainFixed)
{
    Model m;
    Expression const fast = m.variable("fast"), slow = m.variable("slow", 0, {MFFlagStrings::timeFlag()});
    Expression const p = m.parameter("p");
    Instance const part = m.instance("part", "Part");
    // Building the cases also adds inputs, modes and intermediates to m, so m.system() has to be
    // taken afterwards.
    std::vector<std::pair<Expression, Variability>> const cases{
        {Time() * dot(fast) + slow + m.input("u") + m.constant("c", 2) + part["slow"], Variability::Constant},
        {StartTime(), Variability::Parametric},
        {m.intermediate("scaled", p * slow * part["slow"]), Variability::Parametric},
        {m.discrete("d") * p, Variability::Discrete},
        {Update(Function({path("z")}, ref("z")), fast, InitialEvent()), Variability::Discrete},
        {m.mode("on", gt(slow, 0)), Variability::Mode},
        {fast, Variability::Continuous},
        {m.intermediate("outer", part["fast"]), Variability::Continuous},
        {1 + der(slow), Variability::Continuous},
        {Delay(slow, 1, 0), Variability::Continuous},
    };

    // The set lists slow as a time variable of class Part, so part["slow"] counts as constant
    // while part["fast"] stays continuous.
    FreqTimeExprVariability const variability =
        freqtime_sys_variabilities(m.system(), {{"Part", {path("slow")}}});

    for (auto const& [e, expected] : cases)
        EXPECT_EQ(variability(e), expected) << e;
    EXPECT_DEATH(variability(ref("unknown")), "do not expect undefined symbol");
    // A default-constructed object knows no symbols, so even fast is undefined to it.
    EXPECT_DEATH(FreqTimeExprVariability()(fast), "do not expect undefined symbol");
}

} // namespace
} // namespace mf::core
