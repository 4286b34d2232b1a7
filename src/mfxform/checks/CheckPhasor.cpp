/*
 * Searches the equations of a system for an equality test that sees a continuous value. Two
 * walkers share one visiting method, and the walker that is running tells whether the current node
 * is being compared, so no separate flag is passed along. An operator picks the walker for its
 * operands, while the definition of an intermediate stays with the walker that met the reference.
 */
#include "mfxform/checks/CheckPhasor.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

quarvel::common::mf::system::xform::ExactlyEqualCompareInFrequencyTime::ExactlyEqualCompareInFrequencyTime()
    : BaseMsgID(::mf::core::xform_record("ExactlyEqualCompareInFrequencyTime"))
{
}

namespace mf::core {
namespace {

/// One walker for what an equality test sees and one for the rest, so that a definition is entered at
/// most twice.
class EqualityCheck {
public:
    explicit EqualityCheck(ValueMap const& values) : mValues(values) {}

    void operator()(Expression const& e) { mElsewhere(e); }

private:
    static constexpr KindSet kinds = only(Kind::Op, Kind::Reference, Kind::SubsystemReference);

    void visit(Expression const& e, Walker& current)
    {
        if (e.is(Kind::Op))
            walkerBelow(e.get<Op>().op(), current).operands(e);
        else if (&current == &mCompared && variesContinuously(e))
            throw_message(quarvel::common::mf::system::xform::ExactlyEqualCompareInFrequencyTime());
        else if (Expression const* definition =
                     e.asPath() ? intermediate_definition(mValues, e.path()) : nullptr)
            current.definition(e.path(), *definition);
    }

    Walker& walkerBelow(op::Id id, Walker& current)
    {
        // Below an equality, the operands of a rounding or a sign go back to mElsewhere, and an
        // equality nested in them switches to mCompared again. Any other operator keeps the
        // current walker, so in a sum under an equality both terms are still compared.
        if (id == op::Id::Equal)
            return mCompared;
        return op::is_rounding(id) || id == op::Id::Sign ? mElsewhere : current;
    }

    bool variesContinuously(Expression const& reference) const
    {
        // Every value of an instance is taken for continuous, whatever its subsystem declares.
        if (reference.is(Kind::SubsystemReference))
            return true;
        Value const* value = mValues.find(reference.path());
        return value && value->is<Continuous>();
    }

    ValueMap const& mValues;
    Walker mCompared{kinds, std::bind_front(&EqualityCheck::visit, this)};
    Walker mElsewhere{kinds, std::bind_front(&EqualityCheck::visit, this)};
};

} // namespace

void CheckPhasor::operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
{
    check_bundle(bundle, context, unrecorded(), *this);
}

void CheckPhasor::operator()(System const& system) const
{
    EqualityCheck check(system.values());
    for (Equation const& equation : system.equations())
        check(equation.expression());
}

} // namespace mf::core
