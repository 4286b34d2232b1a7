/*
 * Compares the scalar variables and equations of a whole model, and looks for the blocks at fault
 * only if the two totals differ. The first pass counts system by system and adds, for each
 * instance, the stored count of its class. The second pass groups what each system holds by the
 * object of its origin, credits boundary variables with the equations that outside connections
 * supply, and collects a cause for each named block that is still off.
 */
#include "mfxform/checks/UnsquareBlocks.hpp"

#include "mfxform/frame/BundleEntry.hpp"
#include "mfxform/frame/Messages.hpp"
#include "mfxform/platform/expr/Memo.hpp"
#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/expr/Tags.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/ReadAhead.hpp"

namespace mf::core {
namespace {

struct Count {
    std::uint64_t variables = 0;
    std::uint64_t equations = 0;
};

std::uint64_t scalar_size(Type const& type)
{
    // An array adds one for each element, so a 2 by 3 matrix counts as six; any other type counts
    // as one.
    return type.isArray() ? type.numElements() : 1;
}

Count count_with_instances(System const& system, ExpressionType const& types, SubsystemResults const& classes)
{
    Count count;
    for (auto const& [path, value] : system.values())
        if (value.is<Continuous>())
            count.variables += scalar_size(type_of(value, types));
    for (Equation const& equation : system.equations()) {
        read_ahead(system, equation);
        count.equations += scalar_size(types(equation.expression()));
    }
    for (auto const& [id, instance] : system.subsystemInstances()) {
        // The class must have been counted before the system that instantiates it. Two instances
        // of a class with 3 variables and 2 equations add 6 and 4.
        auto const& inside = classes.at(instance.subsystemName()).get<Count>();
        count.variables += inside.variables;
        count.equations += inside.equations;
    }
    return count;
}

/// The variables and equations of one system, grouped by the objects of their origins.
class Blocks {
public:
    Blocks(System const& system, ExpressionType const& types) : mSystem(system), mTypes(types)
    {
        for (auto const& [path, value] : system.values())
            if (auto const* variable = value.getIf<Continuous>(); variable && variable->origin())
                declare(*variable->origin()).variables += scalar_size(types(path));
        // An instance adds nothing to the counts here. It only makes its block known by name, so
        // that a block without variables of its own is judged too.
        for (auto const& [id, instance] : system.subsystemInstances())
            if (instance.origin())
                declare(*instance.origin());
        // Equations come after all declarations: declare() takes an object that is already in
        // mCounts for a named one, so an equation counted earlier would keep its block out of
        // mByName.
        for (Equation const& equation : system.equations())
            if (OptionalOrigin const origin = originOf(equation.expression()))
                add(equation, origin->object());
    }

    /// In the order of their names. A block that encloses the next one is not judged.
    void reportUnsquare(Causes& causes) const
    {
        for (auto block = mByName.begin(); block != mByName.end(); ++block) {
            auto const& [name, object] = *block;
            auto const next = std::next(block);
            // With a/b directly followed by a/b/c, the first is passed over and only the second
            // has its counts compared. The added slash keeps a/bc from passing for a part of a/b.
            bool const encloses = next != mByName.end() && next->first.starts_with(name + u'/');
            Count const& count = mCounts.at(object);
            if (!encloses && !name.empty() && count.variables != count.equations)
                causes.emplace_back(xform_message("UnsquareBlockDiagnostic", {name}));
        }
    }

private:
    /// Of several objects with one name, the first stands for it.
    Count& declare(Origin const& origin)
    {
        if (!mCounts.contains(origin.object()))
            mByName.emplace(mSystem.notes().note(origin.object()), origin.object());
        return mCounts[origin.object()];
    }

    void add(Equation const& equation, NoteNumber object)
    {
        // The equation counts in full for its own block; only one with a kvl or signal flag is
        // then searched for boundary variables of other blocks.
        mCounts[object].equations += scalar_size(mTypes(equation.expression()));
        if (!hasFlag(equation.flags(), MFFlagStrings::kvlFlag()) &&
            !hasFlag(equation.flags(), MFFlagStrings::signalFlag()))
            return;

        connect(equation.expression(), object);
    }

    /// As reportable_origin gives it, but a node that several equations share is searched only once.
    OptionalOrigin originOf(Expression const& e)
    {
        OptionalOrigin const top = top_origin(e);
        return top ? top : leastOriginIn(e);
    }

    OptionalOrigin leastOriginIn(Expression const& e)
    {
        if (!e.contains(TagKind::Origin))
            return std::nullopt;
        return mLeastOrigins.ifShared(e, [&] {
            // The origin of the node itself competes with those below it, and the least wins, so
            // the result does not depend on the order of the operands.
            OptionalOrigin least = e.is(TagKind::Origin) ? top_origin(e) : std::nullopt;
            for (Expression const& operand : e.operands())
                if (OptionalOrigin const inside = leastOriginIn(operand);
                    inside && (!least || *inside < *least))
                    least = inside;
            return least;
        });
    }

    /// A boundary variable that a connection outside its block determines needs no equation inside.
    ///
    /// A shared node is searched for at most two blocks: every boundary variable in it belongs to another
    /// block than one of them, and so is counted by then.
    void connect(Expression const& e, NoteNumber object)
    {
        if (e.is(valueUses))
            connectValue(used_path(e), object);
        // isNewSearch() stands last because it records the visit: it should do so only for a node
        // that has something below it to search.
        if (e.operands().empty() || !e.contains(valueUses) || !isNewSearch(e, object))
            return;
        qvf::with_stack_room([&] {
            for (Expression const& operand : e.operands())
                connect(operand, object);
        });
    }

    bool isNewSearch(Expression const& e, NoteNumber object)
    {
        if (!e.isShared())
            return true;
        // Searched for one block, or for two when empty.
        auto const [searched, isNew] = mSearchedFor.try_emplace(e, object);
        if (isNew)
            return true;
        // A node first met from block 1 is skipped when 1 comes again. A visit from block 2
        // empties the entry and searches once more, and from then on a visit from any block is
        // skipped.
        if (!searched->second || *searched->second == object)
            return false;
        searched.value() = std::nullopt;
        return true;
    }

    void connectValue(GeneralValuePath const& path, NoteNumber object)
    {
        std::optional<NoteNumber> const owner = path.isLocal() ? boundaryOwner(path.local()) : std::nullopt;
        // The insertion stands last, so a use inside the variable's own block does not spend its
        // one credit. Later connections to the same variable add nothing.
        if (owner && *owner != object && mConnected.insert(path.local()).second)
            mCounts[*owner].equations += scalar_size(mTypes(path.local()));
    }

    std::optional<NoteNumber> boundaryOwner(ValuePath const& path) const
    {
        Value const* value = mSystem.values().find(path);
        auto const* variable = value ? value->getIf<Continuous>() : nullptr;
        if (variable && variable->origin() &&
            (hasFlag(*variable, MFFlagStrings::psinputFlag()) ||
             hasFlag(*variable, MFFlagStrings::nodalFlag())))
            return variable->origin()->object();
        return std::nullopt;
    }

    System const& mSystem;
    ExpressionType const& mTypes;
    HashMap<NoteNumber, Count> mCounts;
    std::map<qvf::ustring, NoteNumber> mByName;
    HashSet<ValuePath> mConnected;
    NodeMemo<OptionalOrigin> mLeastOrigins;
    NodeMap<std::optional<NoteNumber>> mSearchedFor;
};

} // namespace

void UnsquareBlocks::operator()(SystemBundle bundle, SystemBundleTransformContext& context) const
{
    Count total; // the top system comes last
    transform_bundle(bundle, context, unrecorded(), mProvider,
                     [&](System const& system, ExpressionType const& types, SubsystemResults const& classes) {
                         // The count is both kept as the latest total and returned as the result
                         // of this class, from which the systems that hold its instances read it.
                         total = count_with_instances(system, types, classes);
                         return SubsystemTransformResult{system, total};
                     });
    // Only the totals decide: a block that is off in a model whose totals agree goes unmentioned.
    if (total.variables == total.equations)
        return;

    // The list gathers causes from all systems of the bundle. It can stay empty although the
    // totals differ, for example when the surplus equations have no origin and so belong to no
    // block.
    Causes causes;
    check_bundle(bundle, context, unrecorded(), mProvider,
                 [&](System const& system, ExpressionType const& types) {
                     Blocks(system, types).reportUnsquare(causes);
                 });
    throw_message(xform_message(total.variables > total.equations ? "VariablesExceedEquations"
                                                                  : "EquationsExceedVariables"),
                  {}, causes);
}

void UnsquareBlocks::operator()(System const& system) const
{
    SystemBundleTransformContext context;
    (*this)(SystemBundle(system), context);
}

} // namespace mf::core
