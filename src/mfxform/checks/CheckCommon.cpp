#include "mfxform/checks/CheckCommon.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {

void CheckCommon::operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
{
    check_bundle(bundle, context, {"CheckCommon"}, *this);
}

void CheckCommon::operator()(System const& system) const
{
    Walker check(only(Kind::Assertion, Kind::Der, Kind::Dot), [&](Expression const& e, Walker& walker) {
        if (!e.is(Kind::Dot))
            throw NonloweredConstruct();
        Dot const derivative = e.get<Dot>();
        ValuePath const& path = derivative.id().local();
        Value const* value = system.values().find(path);
        if (derivative.level() != 1 || !value)
            throw InvalidDotExpression();
        if (!value->is<Continuous>())
            throw_message(xform_message("InvalidDerExpression", {make_string_from_reportable(path)}),
                          system.notes(), {walker.origin()});
    });
    for_each_expression(system, check);
}

} // namespace mf::core
