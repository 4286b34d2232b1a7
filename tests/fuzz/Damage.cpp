/*
 * Spoils one part of a model bundle, chosen by a seed, and tells in words what was done. `damage`
 * copies the top system or one class, `damage_system` picks the kind of harm, and the helpers
 * build altered systems from the one they get. All draws come from one Random, so adding or
 * reordering draws changes what a given seed produces.
 */
#include "fuzz/PhysicalModels.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/frame/SystemWalk.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "support/Model.hpp"
#include "support/Random.hpp"
#include "support/Text.hpp"

#include <cmath>

namespace support {
namespace {

/// Puts `harm` of it in place of one leaf, anywhere in the system.
System with_a_leaf_changed(System const& system, Random& random,
                           FunctionRef<Expression(Expression const&)> harm)
{
    constexpr KindSet leaves = only(Kind::Reference, Kind::Constant, Kind::Time);
    // The first pass counts the leaves and the second counts down to the chosen one, so both must
    // visit every occurrence. With 5 leaves and a countdown of 2, the third is harmed; the
    // unsigned countdown then wraps to its maximum and does not reach 0 again.
    std::size_t count = 0;
    Walker counter(
        leaves, [&](Expression const&, Walker&) { ++count; }, Visit::EveryOccurrence);
    for_each_expression(system, counter);

    std::size_t countdown = random.below(count);
    Rewriter change(
        leaves, [&](Expression const& e, Rewriter&) { return countdown-- == 0 ? harm(e) : e; },
        Visit::EveryOccurrence);
    return mapSystem(system, change);
}

Expression bad_expression(Expression const& e, Random& random)
{
    Expression const nan = std::nan("");
    // Every alternative is built before one is picked, so each constructor here must accept
    // whatever leaf `e` is, even when another is returned.
    return random.pick<Expression>({ref("nowhere"), dot(ref("nowhere")), Instance{SubsystemId("nobody")}["v"],
                                    column({1, 2, 3, 4, 5}), e * row({1, 2}), logical_constant(true),
                                    index_constant(3), Join({e, e}), ToArray(e), scalar_index_of(e, 7), nan,
                                    e * HUGE_VAL, e / 0, zeros(0), e + zeros(0, 3),
                                    ExternalCall("unknown.f", {e})});
}

System with_a_cycle(System const& system, Random& random)
{
    ValueMap values = system.values();
    values.insert(path("ring.a"), Intermediate(ref("ring.b") + 1));
    values.insert(path("ring.b"),
                  Intermediate(random.pick({ref("ring.a"), ref("ring.b"), sin(ref("ring.a"))})));
    // One outcome leaves the ring unused by the rest of the system; the other adds ring.a to a
    // leaf, so that something depends on the cycle.
    System const extended = system.withValues(std::move(values));
    return random.oneIn(4)
               ? extended
               : with_a_leaf_changed(extended, random, [](Expression const& e) { return e + ref("ring.a"); });
}

/// The chosen equation stands `copies` times; with `keepCount`, another one makes room.
System with_copies_of_an_equation(System const& system, Random& random, std::size_t copies, bool keepCount)
{
    std::vector equations(system.equations().begin(), system.equations().end());
    auto const takeOne = [&] {
        auto const chosen = equations.begin() + static_cast<std::ptrdiff_t>(random.below(equations.size()));
        Equation const equation = *chosen;
        equations.erase(chosen);
        return equation;
    };
    // Of 5 equations, 2 copies give 6, or 5 with `keepCount`: then the count still fits although
    // one equation is lost. Zero copies just remove the chosen one.
    Equation const repeated = takeOne();
    if (keepCount && !equations.empty())
        takeOne();
    equations.insert(equations.end(), copies, repeated);
    return system.withEquations(std::move(equations));
}

System with_an_instance_of(System const& system, ClassName const& name)
{
    InstanceMap instances = system.subsystemInstances();
    instances.insert(SubsystemId("ring"), SubsystemInstance(name));
    return system.withSubsystemInstances(std::move(instances));
}

std::string damage_system(System& system, ClassMap& classes, Random& random)
{
    // The draws 5 to 11 fall to the default, so a changed leaf is the most frequent harm.
    switch (random.below(12)) {
    case 0: system = with_a_cycle(system, random); return "a cycle of intermediates";
    case 1: system = with_copies_of_an_equation(system, random, 0, false); return "a missing equation";
    case 2:
        system = with_copies_of_an_equation(system, random, 2, random.oneIn(2));
        return "a doubled equation";
    case 3:
        // The system gets an instance of Ring, and Ring in turn one of itself or of Missing, which
        // is not added here. This is the only case that alters `classes`.
        system = with_an_instance_of(system, "Ring");
        classes.insert("Ring", with_an_instance_of(System(), random.oneIn(2) ? "Ring" : "Missing"));
        return "a cycle of classes, or a missing one";
    case 4: {
        ValuePath const victim = system.values().nth(random.below(system.values().size())).first;
        system = random.oneIn(8) ? System()
                                 : system.withValues(system.values().filtered(
                                       [&](auto const& key, auto const&) { return key != victim; }));
        return "a missing value, or an empty system";
    }
    default: {
        std::string harm;
        // The callback runs for the chosen leaf alone, so `harm` describes just that replacement.
        system = with_a_leaf_changed(system, random, [&](Expression const& e) {
            Expression const bad = bad_expression(e, random);
            harm = text(bad) + " in place of " + text(e);
            return bad;
        });
        return harm;
    }
    }
}

} // namespace

std::string damage(SystemBundle& bundle, std::uint64_t seed)
{
    // The complement keeps these draws apart from those for the pipeline options, which start from
    // seed + 1.
    Random random(~seed);
    ClassMap classes = bundle.subsystems();
    bool const hitsClass = !classes.empty() && random.oneIn(2);
    std::size_t const position = hitsClass ? random.below(classes.size()) : 0;

    System victim = hitsClass ? classes.nth(position).second : bundle.topSystem();
    std::string harm = damage_system(victim, classes, random);
    if (hitsClass)
        classes.replaceAt(position, victim);
    // The bundle is assigned only here, so an exception during the damage leaves it as it was.
    // `classes` is passed on even when the top system was hit, since Ring may have been added.
    bundle = SystemBundle(hitsClass ? bundle.topSystem() : victim, classes);
    return harm;
}

} // namespace support
