/*
 * Sorts a system's asserts by what can be decided now. A predicate is first classed by its
 * variability, and only a constant one is evaluated; the others are kept in their order. Constant
 * asserts leave the system whether they hold or not, unless a failed error ends the call with an
 * exception.
 */
#include "mfxform/asserts/FlushConstantAsserts.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/platform/expr/AssertMessages.hpp"
#include "mfxform/platform/host/Host.hpp"
#include "mfxform/platform/system/ConstantEvaluator.hpp"
#include "mfxform/platform/system/Diagnostics.hpp"

namespace mf::core {
namespace {

bool holds(Constant const& verdict)
{
    // The asserts that a model brings along have not been made scalar.
    if (verdict.base() != ElementType::Logical)
        throw std::bad_variant_access();
    return verdict.allEqual(true);
}

void warn_of(Assert const& check, NoteMapper const& notes)
{
    auto const [id, text] = assert_warning_message(check, notes);
    qvf::Warning::get().issuePreformattedWarning(id, text);
}

} // namespace

SystemBundle FlushConstantAsserts::operator()(SystemBundle bundle,
                                              SystemBundleTransformContext& context) const
{
    return transform_bundle(bundle, context, {"FlushConstantAsserts"}, *this);
}

System FlushConstantAsserts::operator()(System const& system) const
{
    // Spares the variabilities and the evaluator when there is nothing to settle.
    if (system.asserts().empty())
        return system;
    ExpressionVariability const variability = system_variabilities(system);
    ExpressionEvaluator evaluate = constant_evaluator(system, mProvider);
    evaluate.implicitAssertsOff();
    NoteMapper const notes = mapper_from(system.notes());

    Vector<Assert> kept;
    // Collected rather than thrown in the loop, so that one exception names them all and the
    // warnings of later asserts are still issued.
    std::vector<Assert> failed;
    for (Assert const& check : system.asserts()) {
        // The order of the tests matters: evaluate() must see constant predicates only.
        if (variability(check.pred()) != Variability::Constant)
            kept.push_back(check);
        else if (holds(evaluate(check.pred())))
            continue;
        else if (check.type() != AssertType::Warning)
            failed.push_back(check);
        else if (!mIgnoreConstantAsserts)
            warn_of(check, notes);
    }
    if (!failed.empty())
        throw make_asserts_exception(notes, failed);
    return system.withAsserts(std::move(kept));
}

} // namespace mf::core
