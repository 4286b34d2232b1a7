#include "mfxform/checks/CheckDer.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/system/ValueLookup.hpp"

#include <optional>
#include <vector>

namespace mf::core {
namespace {

struct Derivative {
    std::size_t level;
    OptionalOrigin origin;
};

/// For each value, the first of its highest derivatives, also where the intermediates used hold it.
/// Without `followsReferences`, no intermediate may hold a derivative in its definition.
qvf::SequenceMap<ValuePath, Derivative> highest_derivatives(System const& system, Parts parts,
                                                            bool followsReferences)
{
    ValueMap const& values = system.values();
    qvf::SequenceMap<ValuePath, Derivative> highest;
    // The intermediates entered, marked by their positions: a set of paths would hash each path again.
    std::vector<bool> entered(followsReferences ? values.size() : 0);
    KindSet const walked = followsReferences ? only(Kind::Dot, Kind::Reference) : Kind::Dot;
    Walker record(walked, [&](Expression const& e, Walker& walker) {
        if (e.is(Kind::Reference)) {
            auto const position = values.position(e.path());
            if (!position || entered[*position] || !values.nth(*position).second.is<Intermediate>())
                return;
            entered[*position] = true;
            walker(*values.nth(*position).second.definition());
            return;
        }
        Dot const derivative = e.get<Dot>();
        ValuePath const& path = derivative.id().local();
        if (Derivative const* known = highest.find(path); !known || known->level < derivative.level())
            highest.assign(path, {derivative.level(), walker.origin()});
    });
    for_each_expression(system, record, parts);
    return highest;
}

} // namespace

void CheckDer::operator()(SystemBundle const& bundle, SystemBundleTransformContext& context) const
{
    check_bundle(bundle, context, {"CheckDer"}, *this);
}

void CheckDer::operator()(System const& system) const
{
    // A reference matters only where it leads to a derivative, so through intermediates to one whose
    // definition holds a Dot. Without any, the walks pass over what holds no derivative, and look no
    // reference up: a long chain of intermediates is not followed link by link, one miss after the other.
    bool const followsReferences = intermediates_hold(system.values(), Kind::Dot);
    // The walk through the equations, which hold many, is needed only for the derivatives that the
    // initial equations use, and most of these use none; but it refuses a Dot of a subsystem's value
    // wherever the initial equations stand, so where there may be one it comes first. Such a Dot is a
    // Dot too: only where an intermediate holds a Dot can one hold it.
    std::optional<qvf::SequenceMap<ValuePath, Derivative>> inEquations;
    if (contains_any(system, KindSet::subsystemDot(), Parts::Equations) ||
        (followsReferences && intermediates_hold(system.values(), KindSet::subsystemDot())))
        inEquations = highest_derivatives(system, Parts::Equations, followsReferences);
    auto const atStart = highest_derivatives(system, Parts::InitialEquations, followsReferences);
    if (atStart.empty())
        return;
    if (!inEquations)
        inEquations = highest_derivatives(system, Parts::Equations, followsReferences);

    Causes causes;
    for (auto const& [path, value] : system.values()) {
        Derivative const* used = atStart.find(path);
        if (!used)
            continue;
        if (Derivative const* available = inEquations->find(path);
            !available || available->level < used->level)
            causes.emplace_back(xform_message("InvalidInitDerVar", {make_string_from_reportable(path)}),
                                used->origin);
    }
    if (!causes.empty())
        throw_message(xform_message("InvalidInitDerVars"), system.notes(), causes);
}

} // namespace mf::core
