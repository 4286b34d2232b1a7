#include "mfxform/checks/CheckMassMatrix.hpp"

#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Algebra.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/ContainsExpression.hpp"
#include "mfxform/platform/system/SystemExtractor.hpp"

namespace mf::core {

void CheckMassMatrix::operator()(System const& system) const
{
    auto discarded = SecondaryVariableFactory::build(system, "phony");
    ExtractAffineTerm const split = system_extractor(system, system_types(system, mSubsystemTypes, mProvider),
                                                     free_of(only(Kind::Dot), system), is_dot, discarded);

    auto const requireAffine = [&](Expression const& e) {
        if (std::optional<Expression> const remainder = split(e).remainder)
            throw_message(xform_message("UnsupportedMassMatrix"), system.notes(),
                          {reportable_origin(*remainder)});
    };
    // An equation free of derivatives is all constant part. Unless some intermediate holds a
    // derivative, only one that holds a derivative itself can leave a remainder, and the kinds beside
    // each equation spare the others a visit.
    KindSet const mayHoldDots =
        intermediates_hold(system.values(), Kind::Dot) ? only(Kind::Dot, Kind::Reference) : Kind::Dot;
    for_each_expression(system, {mayHoldDots, requireAffine}, Parts::Equations | Parts::InitialEquations);
}

} // namespace mf::core
