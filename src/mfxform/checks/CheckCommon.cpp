#include "mfxform/checks/CheckCommon.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {
namespace {

/// Whether the system passes, found without reporting anything. The walk only gathers the paths of
/// the derivatives; they are looked up afterwards in a tight loop, where the misses of many look-ups
/// overlap, as they cannot between the steps of a walk.
bool passes(System const& system)
{
    std::vector<ValuePath> paths;
    bool fault = false;
    Walker gather(only(Kind::Assertion, Kind::Der, Kind::Dot), [&](Expression const& e, Walker&) {
        if (!e.is(Kind::Dot)) {
            fault = true;
            return;
        }
        Dot const derivative = e.get<Dot>();
        if (derivative.level() != 1 || !derivative.id().isLocal())
            fault = true;
        else
            paths.push_back(derivative.id().local());
    });
    for_each_expression(system, gather);
    return !fault && std::ranges::all_of(paths, [&](ValuePath const& path) {
        Value const* value = system.values().find(path);
        return value && value->is<Continuous>();
    });
}

/// Throws at the first fault, in the order of the walk.
void report_first_fault(System const& system)
{
    Walker check(only(Kind::Assertion, Kind::Der, Kind::Dot), [&](Expression const& e, Walker& walker) {
        if (!e.is(Kind::Dot))
            throw CheckCommon::NonloweredConstruct();
        Dot const derivative = e.get<Dot>();
        ValuePath const& path = derivative.id().local();
        Value const* value = system.values().find(path);
        if (derivative.level() != 1 || !value)
            throw CheckCommon::InvalidDotExpression();
        if (!value->is<Continuous>())
            throw_message(xform_message("InvalidDerExpression", {make_string_from_reportable(path)}),
                          system.notes(), {walker.origin()});
    });
    for_each_expression(system, check);
}

} // namespace

void CheckCommon::operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
{
    check_bundle(bundle, context, {"CheckCommon"}, *this);
}

void CheckCommon::operator()(System const& system) const
{
    if (!passes(system))
        report_first_fault(system);
}

} // namespace mf::core
