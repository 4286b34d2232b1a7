/*
 * Rates an expression recursively: some kinds have a fixed answer, references go to the hooks or
 * on to a definition, and other nodes take the highest rating among their operands. Ratings of
 * nodes and of values are kept in separate memos. The switch that relaxes the phasor check also
 * lives here, independent of the class.
 */
#include "mfxform/freqtime/FreqTimeExprVariability.hpp"

#include "mfxform/platform/foundation/Terminate.hpp"

namespace mf::core {
namespace {

// These rate Continuous whatever their operands hold, so even a Delay of a constant is not
// Constant.
constexpr KindSet withMemoryOrEvents = only(Kind::Der, Kind::Integ, Kind::Delay, Kind::TransferFunction,
                                            Kind::Edge, Kind::Last, Kind::InitialEvent, Kind::Sample);

constexpr auto undefinedSymbol = [](auto const&) -> Variability {
    foundation::core::diag::terminate("do not expect undefined symbol", "FreqTimeExprVariability");
};

bool freqtimeRelax = false;

} // namespace

FreqTimeExprVariability::FreqTimeExprVariability()
    : mOfSymbol(undefinedSymbol), mOfSubsystemSymbol(undefinedSymbol)
{
}

Variability FreqTimeExprVariability::operator()(Expression const& e) const
{
    if (e.is(withMemoryOrEvents))
        return Variability::Continuous;
    switch (e.id()) {
    case Kind::Update: return Variability::Discrete;
    case Kind::StartTime: return Variability::Parametric;
    case Kind::Reference: return mValues(e.path(), [&] { return ofValue(e.path()); });
    case Kind::SubsystemReference: return mOfSubsystemSymbol(e.subsystemPath());
    default: return mNodes(e, [&] { return ofOperands(e); });
    }
}

Variability FreqTimeExprVariability::ofValue(ValuePath const& path) const
{
    Answer const answer = mOfSymbol(path);
    auto const* definition = std::get_if<Expression>(&answer);
    // A definition is rated by this same operator, so chains of references are followed down to
    // their ends.
    return definition ? (*this)(*definition) : std::get<Variability>(answer);
}

Variability FreqTimeExprVariability::ofOperands(Expression const& e) const
{
    // Starting at the lowest rating also settles nodes without operands, which come out Constant.
    Variability highest = Variability::Constant;
    for (Expression const& operand : e.operands())
        highest = std::max(highest, (*this)(operand));
    return highest;
}

void setFreqtimeRelax(bool relax)
{
    freqtimeRelax = relax;
}

bool getFreqtimeRelax()
{
    return freqtimeRelax;
}

} // namespace mf::core
