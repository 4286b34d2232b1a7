/*
 * Checks the form of selected equations by splitting each into coefficients times terms and
 * looking at what is left over. Both rules run through enforce and differ in their tests, in the
 * kinds that the remainder may not hold and in the mask that selects equations. Nonlinearity is
 * tested first, so its message wins if both rules are broken.
 */
#include "mfxform/freqtime/PhasorRestriction.hpp"

#include "mfxform/frame/AffineSplit.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"

namespace mf::core {
namespace {

/// A form that equations must have.
struct Rule {
    std::string_view message;
    ExtractAffineTerm::Test isCoefficient;
    ExtractAffineTerm::Test isTerm;
    KindSet forbidden; ///< in what is left over
};

void enforce(Rule const& rule, System const& system, ExpressionType const& types,
             std::vector<bool> const& chosen)
{
    SecondaryVariableFactory pieces = SecondaryVariableFactory::build(system, "piece");
    ExtractAffineTerm const split = system_extractor(system, types, rule.isCoefficient, rule.isTerm, pieces);
    // The extractor may move parts of an equation into pieces, so the search has to look there as
    // well as in the system's own values.
    ExpressionPredicate const isFault = holding(rule.forbidden, ValueLookup(system).with(pieces));

    for (std::size_t i = 0; i < system.equations().size(); ++i) {
        // A mask shorter than the list of equations throws here instead of leaving the rest
        // unchecked.
        if (!chosen.at(i))
            continue;
        std::optional<Expression> const remainder = split(system.equations()[i].expression()).remainder;
        if (remainder && isFault(*remainder))
            throw_message(xform_message(rule.message), system.notes(), {reportable_origin(*remainder)});
    }
}

} // namespace

void PhasorRestriction::operator()(System const& system, std::vector<bool> const& affineCheckEquations,
                                   std::vector<bool> const& massMatrixCheckEquations,
                                   SubsystemTypes const& typeFn, ClassTimeValues const& classTimeValues) const
{
    FreqTimeExprVariability const variability = freqtime_sys_variabilities(system, classTimeValues);
    auto const isSlow = [&](Expression const& e) { return variability(e) < Variability::Mode; };
    auto const isFreqDomainOperand = [&](Expression const& e) {
        bool const isVariable =
            e.asPath() ? system.values().at(e.path()).is<Continuous>() : e.is(Kind::SubsystemReference);
        return isVariable && !isSlow(e);
    };

    ExpressionType const types = system_types(system, typeFn, mProvider);
    // With anyKind a remainder of whatever kind is a fault: for x and y in the frequency domain
    // and a parameter p, p * x + 3 * y passes and x * y does not.
    enforce({"NonlinearityInFrequencyTime", isSlow, isFreqDomainOperand, anyKind}, system, types,
            affineCheckEquations);
    // Here a remainder is a fault only if it still holds a Dot: 2 * Dot(x) + x * y passes, y *
    // Dot(x) does not.
    enforce({"VariableMassMatrixInFrequencyTime", constant_test(system), is_dot, Kind::Dot}, system, types,
            massMatrixCheckEquations);
}

} // namespace mf::core
