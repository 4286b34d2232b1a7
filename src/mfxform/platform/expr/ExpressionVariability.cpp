/*
 * Finds how much an expression can vary by going down to its references, asking the hook about
 * each one and taking the maximum on the way back up. Summaries of the kinds below a node settle
 * many expressions without a visit to their operands. The other verdicts are memoised, by node and
 * by the path of a definition. A verdict that rests on an unknown value carries that value along,
 * and is checked against the hook again before it is reused.
 */
#include "mfxform/platform/expr/ExpressionVariability.hpp"

#include "mfxform/platform/expr/Memo.hpp"

#include <ostream>

namespace mf::core {
namespace {

constexpr KindSet alwaysContinuous =
    only(Kind::Der, Kind::Integ, Kind::Delay, Kind::TransferFunction, Kind::Edge, Kind::Last,
         Kind::InitialEvent, Kind::Sample, Kind::SubsystemReference, Kind::Time, Kind::Dot);

struct Verdict {
    Variability variability;
    /// If the verdict is continuous only because a value was unknown: that value.
    std::optional<ValuePath> unknown;
};

} // namespace

class ExpressionVariability::State {
public:
    explicit State(SymbolVariabilityFcn hook) : mHook(std::move(hook)) {}

    SymbolVariabilityFcn const& hook() const { return mHook; }

    Verdict of(Expression const& e)
    {
        if (ValuePath const* path = e.asPath())
            return of(*path);
        if (e.is(Kind::Update))
            return {Variability::Discrete};
        // An Update hides what lies below it, so once there is one, only the top node may be
        // judged by this set. A sum with an Update of Time in it contains Time and is still
        // discrete.
        if (e.contains(Kind::Update) ? e.is(alwaysContinuous) : e.contains(alwaysContinuous))
            return {Variability::Continuous};
        if (!e.contains(only(Kind::Reference, Kind::Update)))
            return {e.contains(Kind::StartTime) ? Variability::Parametric : Variability::Constant};
        if (e.isSmall())
            return ofOperands(e);

        if (auto const found = mNodes.find(e); found != mNodes.end())
            if (Verdict const verdict = found->second; stillHolds(verdict))
                return verdict;
        Verdict const verdict = qvf::with_stack_room([&] { return ofOperands(e); });
        // This must overwrite, because an entry that no longer holds may still be there.
        mNodes.insert_or_assign(e, verdict);
        return verdict;
    }

private:
    Verdict of(ValuePath const& path)
    {
        Answer const answer = mHook(path);
        if (auto const* variability = std::get_if<Variability>(&answer))
            return {*variability};
        auto const* definition = std::get_if<Expression>(&answer);
        if (!definition)
            return {Variability::Continuous, path};

        auto const ofDefinition = [&] { return of(*definition); };
        // The hook has just been asked, but the memo may hold a verdict from when some value
        // further down was unknown. Such a verdict is forgotten and worked out once more.
        if (Verdict const verdict = mDefinitions(path, ofDefinition); stillHolds(verdict))
            return verdict;
        mDefinitions.forget(path);
        return mDefinitions(path, ofDefinition);
    }

    Verdict ofOperands(Expression const& e)
    {
        Verdict highest{Variability::Constant};
        for (Expression const& operand : e.operands()) {
            Verdict const verdict = of(operand);
            // Nothing ranks above continuous, so the rest can be skipped. Returning the operand's
            // own verdict keeps its unknown value, which `highest` never carries.
            if (verdict.variability == Variability::Continuous)
                return verdict;
            highest.variability = std::max(highest.variability, verdict.variability);
        }
        return highest;
    }

    bool stillHolds(Verdict const& verdict)
    {
        return !verdict.unknown || qvf::with_stack_room([&] { return of(*verdict.unknown); }).variability ==
                                       Variability::Continuous;
    }

    SymbolVariabilityFcn mHook;
    NodeMap<Verdict> mNodes;
    DefinitionMemo<Verdict> mDefinitions;
};

ExpressionVariability::ExpressionVariability()
{
    symbolVariabilityFcn([](ValuePath const&) { return Answer(); });
}

Variability ExpressionVariability::operator()(Expression const& e) const
{
    return mState->of(e).variability;
}

ExpressionVariability::SymbolVariabilityFcn const& ExpressionVariability::symbolVariabilityFcn() const
{
    return mState->hook();
}

void ExpressionVariability::symbolVariabilityFcn(SymbolVariabilityFcn hook)
{
    // A fresh State drops the verdicts of the old hook without touching the one that copies hold.
    mState = std::make_shared<State>(std::move(hook));
}

std::ostream& variability::operator<<(std::ostream& out, Id id)
{
    // Indexed by the value of the id, so the order has to follow the enumerators.
    constexpr char const* names[] = {"constant", "parametric", "discrete", "mode", "continuous"};
    return out << names[static_cast<std::size_t>(id)];
}

} // namespace mf::core
