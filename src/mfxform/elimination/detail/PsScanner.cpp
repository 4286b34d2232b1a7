/*
 * Collects the inputs and ps variables that an expression reads and judges whether it uses them in
 * an acceptable way. The walk hands value references to visitValue and index or concatenation
 * nodes to visitElements, and enters the definition of an intermediate through a nested scan.
 * Within one scan the verdict can only turn from accepted to refused. The results for
 * intermediates are kept from call to call, so the verdicts depend on the order in which
 * expressions are scanned.
 */
#include "mfxform/elimination/detail/PsAnalysis.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

namespace mf::core::ps {
namespace {

bool is_continuous_with(Value const& value, qvf::ZtId flag)
{
    return hasFlag(value, flag);
}

/// A variable that other systems see has to stay one.
bool is_candidate(Value const& value)
{
    return (is_psinput(value) || is_psoutput(value)) &&
           !is_continuous_with(value, MFFlagStrings::interfaceFlag());
}

} // namespace

bool is_psinput(Value const& value)
{
    return is_continuous_with(value, MFFlagStrings::psinputFlag());
}

bool is_psoutput(Value const& value)
{
    return is_continuous_with(value, MFFlagStrings::psoutputFlag());
}

PsEquationScanner::Scan PsEquationScanner::operator()(Expression const& e)
{
    mElementScans.clear();
    return scanAll({e});
}

PsEquationScanner::Scan PsEquationScanner::scanAll(ExpressionList roots)
{
    // Each nested scan starts with its own visited set and verdict, and the caller decides how
    // much of the result to take over.
    Progress scan;
    for (Expression const& root : roots)
        visit(root, scan);
    return {scan.accepted, scan.paths};
}

void PsEquationScanner::visit(Expression const& e, Progress& scan)
{
    if (e.is(valueUses)) {
        GeneralValuePath const path = used_path(e);
        if (path.isLocal())
            visitValue(path.local(), scan);
        else
            scan.accepted = false;
        if (e.is(Kind::TransferFunction))
            for (ValuePath const& met : scan.paths)
                if (!mValues.at(met).is<Input>())
                    mBlocked.insert(met);
    } else if (e.is(only(Kind::BlockIndex, Kind::ArrayIndex, Kind::ScalarIndex, Kind::Concatenate))) {
        visitElements(e, scan);
    } else if (!e.isShared() || scan.visited.insert(e).second) {
        // Operands of lower variability are skipped, so what they read neither joins the paths nor
        // spoils the verdict. Roots are not filtered this way, and visitElements passes all its
        // operands as roots.
        for (Expression const& operand : e.operands())
            if (mVariabilities(operand) == Variability::Continuous)
                qvf::with_stack_room([&] { visit(operand, scan); });
    }
}

void PsEquationScanner::visitValue(ValuePath const& path, Scan& scan)
{
    Value const& value = mValues.at(path);
    if (value.is<Intermediate>())
        visitIntermediate(path, *value.definition(), scan);
    else if (value.is<Input>() || is_candidate(value))
        scan.paths.insert(path);
    else
        scan.accepted = false;
}

/// A definition that uses a ps variable or an input counts against the first expression that reads it,
/// and against no later one.
void PsEquationScanner::visitIntermediate(ValuePath const& path, Expression const& definition, Scan& scan)
{
    bool isFirstReader = false;
    Scan const inside = mIntermediates(path, [&] {
        isFirstReader = true;
        return scanAll({definition});
    });
    // A refused definition that meets no paths counts against every reader, not just the first.
    if (isFirstReader || inside.paths.empty())
        scan.accepted &= inside.accepted;
    for (ValuePath const& met : inside.paths) {
        scan.paths.insert(met);
        if (isFirstReader && is_psoutput(mValues.at(met)))
            mReachPsoutput.insert(path);
    }
}

/// Only whole variables can be eliminated, so nothing but inputs may be taken apart or put together.
void PsEquationScanner::visitElements(Expression const& e, Scan& scan)
{
    Scan const inside = mElementScans.ifShared(e, [&] { return scanAll(e.operands()); });
    if (!inside.accepted) {
        scan.accepted = false;
        return;
    }
    for (ValuePath const& met : inside.paths) {
        scan.paths.insert(met);
        // Concatenating an input u with a ps variable x is therefore refused, while u alone
        // passes.
        if (!mValues.at(met).is<Input>()) {
            scan.accepted = false;
            return;
        }
    }
}

} // namespace mf::core::ps
