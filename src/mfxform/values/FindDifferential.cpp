#include "mfxform/values/FindDifferential.hpp"

#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/foundation/Terminate.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"

#include <algorithm>

namespace mf::core {
namespace {

constexpr KindSet dynamicKinds = only(Kind::Dot, Kind::Integ, Kind::Delay, Kind::TransferFunction);

void require_no_der(Expression const& e)
{
    if (e.is(Kind::Der))
        foundation::core::diag::terminate("precondition violated: Der operator remains");
}

HashSet<ValuePath> differential_variables(System const& system)
{
    HashSet<ValuePath> paths;
    forEachDifferentialVariable(system, [&](ValuePath const& path) { paths.insert(path); });
    return paths;
}

std::vector<bool> dynamic_equations(System const& system)
{
    HashSet<ValuePath> dynamicIntermediates;
    NodeMemo<bool> memo;
    std::function<bool(Expression const&)> const isDynamic = [&](Expression const& e) {
        if (e.contains(dynamicKinds))
            return true;
        if (dynamicIntermediates.empty() || !e.contains(Kind::Reference))
            return false;
        if (ValuePath const* path = e.asPath())
            return dynamicIntermediates.count(*path) != 0;
        return memo.ifShared(e, [&] { return std::ranges::any_of(e.operands(), std::cref(isDynamic)); });
    };

    // A remembered "no" is stale once an intermediate that it has passed over turns out dynamic,
    // which can happen only if that one was used before its definition. Nothing is remembered before
    // the first dynamic intermediate, so the uses before that do not count.
    HashSet<ValuePath> usedSoFar;
    Walker noteUses(Kind::Reference, [&](Expression const& e, Walker&) { usedSoFar.insert(e.path()); });
    for (auto const& [path, value] : system.values()) {
        if (!value.is<Intermediate>())
            continue;
        if (!dynamicIntermediates.empty())
            noteUses(*value.definition());
        if (!isDynamic(*value.definition()))
            continue;
        dynamicIntermediates.insert(path);
        if (usedSoFar.count(path))
            memo.clear();
    }

    // An equation keeps its kinds beside its expression, so that without a dynamic intermediate most
    // are told apart without a read of their nodes, each a miss at this size.
    std::vector<bool> flags;
    flags.reserve(system.equations().size());
    for (Equation const& equation : system.equations())
        flags.push_back(equation.contains(dynamicKinds) ||
                        (!dynamicIntermediates.empty() && isDynamic(equation.expression())));
    return flags;
}

} // namespace

DifferentialInfo findDifferential(System const& system)
{
    return {differential_variables(system), dynamic_equations(system)};
}

HashSet<ValuePath> findDifferentialVariables(System const& system)
{
    return differential_variables(system);
}

void forEachDifferentialVariable(System const& system, FunctionRef<void(ValuePath const&)> found)
{
    Walker collect(dynamicKinds | Kind::Der, [&](Expression const& e, Walker&) {
        require_no_der(e);
        if (e.is(valueUses))
            found(used_path(e).local());
    });
    for_each_expression(system, collect);
}

std::vector<bool> findDynamicEquations(System const& system)
{
    return dynamic_equations(system);
}

void findIntegFlagged(HashSet<ValuePath>& paths, System const& system)
{
    for (auto const& [path, value] : system.values())
        if (hasFlag(value, MFFlagStrings::integFlag()))
            paths.insert(path);
}

} // namespace mf::core
