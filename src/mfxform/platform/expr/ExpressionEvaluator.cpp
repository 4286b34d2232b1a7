/*
 * Evaluates an expression by recursive descent, giving either a constant or the node that stood in
 * the way. The public calls hand over to a shared State: `value` settles constants, references and
 * memo look-ups, and `compute` picks the rule for each other kind. Ordinary nodes gather their
 * operands' values first, conditionals choose a branch, and extracts, inline calls and assertions
 * are replaced by another expression that is evaluated in turn. A failure travels up as data,
 * while a failed check travels as an exception. Settings belong to a State and its memos, so each
 * setter swaps in a new State before it writes.
 */
#include "mfxform/platform/expr/ExpressionEvaluator.hpp"

#include "mfxform/platform/expr/AssertMessages.hpp"
#include "mfxform/platform/expr/FunctionExpansion.hpp"
#include "mfxform/platform/expr/Output.hpp"
#include "mfxform/platform/expr/Traversal.hpp"
#include "mfxform/platform/expr/detail/NodeValues.hpp"
#include "mfxform/platform/foundation/ScopedValue.hpp"
#include "mfxform/platform/host/Host.hpp"

#include <boost/container/small_vector.hpp>

namespace mf::core {
namespace {

namespace arithmetic = lang::core::arithmetic;

/// The node that stood in the way of an evaluation.
struct Unknown {
    Expression node;
};

/// A result, or the reason why there is none. Not being constant is too common to throw for.
template <class T>
class Outcome {
public:
    Outcome(T result) : mContent(std::move(result)) {}
    Outcome(Unknown unknown) : mContent(std::move(unknown)) {}

    explicit operator bool() const { return mContent.index() == 0; }
    T const& operator*() const { return std::get<T>(mContent); }
    T const* operator->() const { return &**this; }
    Unknown const& unknown() const { return std::get<Unknown>(mContent); }

private:
    std::variant<T, Unknown> mContent;
};

using Result = Outcome<Constant>;

Result result_of(Expression const& e, std::optional<Constant> answer)
{
    return answer ? Result(std::move(*answer)) : Unknown{e};
}

Result result_of(Expression const& e, std::optional<double> answer)
{
    return answer ? Result(Constant(*answer)) : Unknown{e};
}

bool holds_everywhere(Constant const& condition)
{
    // The conversion makes every nonzero number count as true: [2 1] holds everywhere, though 2
    // itself does not equal true. A mixed condition such as [1 0] holds neither everywhere nor
    // nowhere, and callers rely on telling these three cases apart.
    return arithmetic::convert(condition, ElementType::Logical).allEqual(true);
}

bool holds_nowhere(Constant const& condition)
{
    return condition.allEqual(false);
}

template <class Hook, class Path>
std::optional<Constant> ask(std::vector<Hook> const& slots, std::size_t slot, Path const& path)
{
    // A slot past the end and an empty slot both count as not knowing the path. Without the second
    // test, calling the empty function would throw std::bad_function_call.
    return slot < slots.size() && slots[slot] ? slots[slot](path) : std::nullopt;
}

template <class Hook>
void install(std::vector<Hook>& slots, std::size_t slot, Hook hook)
{
    // The list only ever grows. Installing slot 2 in an empty list leaves slots 0 and 1 empty, and
    // the `max` keeps a later change of slot 0 from cutting slot 2 off.
    slots.resize(std::max(slots.size(), slot + 1));
    slots[slot] = std::move(hook);
}

// Taking any arguments, it fits each hook signature that returns an optional constant. It fills
// places where a hook is called without a test for emptiness.
constexpr auto knowsNothing = [](auto const&...) { return std::optional<Constant>(); };

} // namespace

struct ExpressionEvaluator::Settings {
    std::vector<SymbolFcn> symbols;
    std::vector<SubsystemSymbolFcn> subsystemSymbols;
    // Must never be empty, because `reference` calls it untested; the setter keeps this up.
    RecursiveSymbolFcn recursiveSymbol = knowsNothing;
    TupleFcn tuple;
    FunctionFcn function;
    WarningFcn warning = defaultWarningHandleFcn();
    NoteMapper notes;
    // While unset, a Time node is unknown; it does not count as zero.
    std::optional<double> time;
    std::optional<double> startTime;
    // If set, these types are used as they are; otherwise `types` builds a typing from the values
    // of the symbols.
    std::optional<ExpressionType> types;
    Provider provider;
    bool implicitAsserts = false;
};

// Has to be owned by a shared_ptr, since `reference` hands hooks an evaluator made with
// shared_from_this.
class ExpressionEvaluator::State : public std::enable_shared_from_this<State> {
public:
    explicit State(Settings initial) : settings(std::move(initial)) {}

    // Must stay as they are once anything has been evaluated, because memoised results depend on
    // them.
    Settings settings;

    /// What last made `ifKnown` fail. A hook cannot pass that on in its answer.
    std::optional<Unknown> lastUnknown;

    Result value(Expression const& e)
    {
        if (Constant const* constant = e.asConstant())
            return *constant;
        if (e.is(Kind::Reference))
            return reference(e);
        // An unshared node has a single holder, so it is unlikely to be met again and is computed
        // without a memo entry. The listed leaves skip the memo even when shared: one hook call or
        // one read of a setting answers them.
        if (!e.isShared() || e.is(only(Kind::Dot, Kind::Time, Kind::StartTime, Kind::SubsystemReference)))
            return qvf::with_stack_room([&] { return compute(e); });

        // The result is copied out of the map first, because `stillHolds` may evaluate the culprit
        // and so add entries to this same map.
        if (auto const found = mNodes.find(e); found != mNodes.end())
            if (Result const result = found->second; stillHolds(result, e))
                return result;
        Result result = qvf::with_stack_room([&] { return compute(e); });
        // Assigns rather than inserts, so that a failure found to be stale is overwritten.
        mNodes.insert_or_assign(e, result);
        return result;
    }

private:
    using Values = boost::container::small_vector<Constant, 3>;

    /// A failure stays valid for as long as its culprit is unknown; hooks may read a growing map.
    bool stillHolds(Result const& result, Expression const& e)
    {
        if (result)
            return true;
        Expression const& culprit = result.unknown().node;
        // A culprit outside `valueUses` depends on no hook, so its failure is final. Otherwise the
        // culprit is tried again: if z + 1 failed because of z, the failure holds while z still
        // has no value. A culprit that is `e` itself counts as stale at once, since evaluating it
        // from here would come straight back and never end.
        return !culprit.is(valueUses) ||
               (culprit != e && !qvf::with_stack_room([&] { return value(culprit); }));
    }

    Result reference(Expression const& e)
    {
        // Tells an answer obtained just now from one out of the memo. Without it, a fresh failure
        // would look stale and the hooks would be asked twice.
        bool isFresh = false;
        auto const askHooks = [&]() -> Result {
            isFresh = true;
            // Hides any unknown recorded for an outer reference and puts it back on leaving, so
            // that nested references do not blame each other's culprits.
            qvf::ScopedValue const inner(lastUnknown, std::nullopt);
            auto answer = settings.recursiveSymbol(e.path(), ExpressionEvaluator(shared_from_this()));
            if (!answer)
                answer = ask(settings.symbols, 0, e.path());
            // If the hook for x evaluates y + 1 through `ifKnown` and y has no value,
            // `lastUnknown` holds y, and x fails because of y. Without such a record, x itself is
            // the culprit.
            return answer ? Result(std::move(*answer)) : lastUnknown.value_or(Unknown{e});
        };
        if (Result result = mSymbols(e.path(), askHooks); isFresh || stillHolds(result, e))
            return result;
        mSymbols.forget(e.path());
        return mSymbols(e.path(), askHooks);
    }

    Result derivative(Expression const& e, GeneralValuePath const& path, std::size_t order)
    {
        // Paths into a subsystem use their own slots for every order, 0 included. A local path of
        // order 0 is an ordinary reference with its memo and recursive hook, while a local Dot of
        // level 2 asks only slot 2.
        if (!path.isLocal())
            return result_of(e, ask(settings.subsystemSymbols, order, path.subsystem()));
        return order == 0 ? reference(path.local())
                          : result_of(e, ask(settings.symbols, order, path.local()));
    }

    Result compute(Expression const& e)
    {
        switch (e.id()) {
        case Kind::Constant:
        // `value` settles both kinds before it calls `compute`, so this does not loop.
        case Kind::Reference: return value(e);
        case Kind::Colon:
        case Kind::Eye:
        case Kind::UniformArray: return detail::literal_value(e);
        case Kind::Op:
        case Kind::Accum:
        case Kind::Extrema:
        case Kind::BlockIndex:
        case Kind::ArrayIndex:
        case Kind::ScalarIndex:
        case Kind::Concatenate:
        case Kind::Reshape:
        case Kind::Repmat:
        case Kind::Conversion:
        case Kind::ToArray:
        case Kind::ExternalCall: return strict(e);
        case Kind::Conditional:
        case Kind::ArrayConditional: return conditional(e);
        case Kind::Tag: return tagged(e.get<Tag>());
        case Kind::Last: return value(e.operand(0));
        case Kind::Extract:
        case Kind::FunctionCall:
        case Kind::Assertion: {
            Outcome<Expression> const inner = unwrapped(e);
            return inner ? value(*inner) : inner.unknown();
        }
        case Kind::SubsystemReference: return derivative(e, e.subsystemPath(), 0);
        case Kind::Dot: return derivative(e, e.get<Dot>().id(), e.get<Dot>().level());
        case Kind::StartTime: return result_of(e, settings.startTime);
        case Kind::Time: return result_of(e, settings.time);
        case Kind::Join:
        case Kind::Der:
        case Kind::Integ:
        case Kind::Delay:
        case Kind::TransferFunction:
        case Kind::Edge:
        case Kind::InitialEvent:
        case Kind::Update:
        case Kind::Sample: return Unknown{e};
        }
        throw std::logic_error("invalid visit");
    }

    /// A failed check points at the innermost origin around it.
    Result tagged(Tag const& tag)
    {
        // The tag changes the evaluator for everything below it, which then uses the memo of the
        // unchecked State.
        if (!tag.data().isOrigin())
            return (tag.is(TagKind::NoImplicitAsserts) ? unchecked() : *this).value(tag.in());
        try {
            return value(tag.in());
        } catch (qvf::MessageException& failure) {
            // The exception climbs from the inside out, so the innermost Origin sees it first. One
            // that already carries objects or causes passes on untouched, and the bare rethrow
            // keeps what was added here.
            if (settings.notes && failure.numObjects() == 0 && failure.numCauses() == 0)
                annotate_exception(settings.notes, tag.data().get<Origin>(), failure);
            throw;
        }
    }

    /// A node that needs the values of all its operands.
    Result strict(Expression const& e)
    {
        Values operands;
        operands.reserve(e.operands().size());
        // Replaced by the unchecked evaluator once an operand has settled the result. In `false &
        // p`, p is still evaluated, because `combined` takes every operand, but a failed check
        // within p no longer throws. An unknown p still makes the whole node unknown. The node's
        // own check follows the settings of this State, not those of the replacement.
        State* evaluator = this;
        for (Expression const& operand : e.operands()) {
            Result const result = evaluator->value(operand);
            if (!result)
                return result;
            operands.push_back(*result);
            bool const decides =
                e.is(op::Id::And) ? holds_nowhere(*result) : e.is(op::Id::Or) && holds_everywhere(*result);
            if (decides)
                evaluator = &unchecked();
        }
        return combined(e, {operands.data(), operands.size()});
    }

    Result combined(Expression const& e, arithmetic::Operands operands) const
    {
        if (e.is(Kind::ExternalCall))
            return externalCall(e, operands);
        // Has to come before the computation, which would otherwise return a value for operands
        // that fail the check.
        if (settings.implicitAsserts)
            if (auto const error = detail::failed_check(e, operands))
                throw qvf::MessageException(*error);
        return detail::node_value(e, operands);
    }

    Result externalCall(Expression const& e, arithmetic::Operands arguments) const
    {
        if (!settings.function)
            return Unknown{e};
        return result_of(
            e, settings.function(e.get<ExternalCall>().name(), {arguments.begin(), arguments.end()}));
    }

    Result conditional(Expression const& e)
    {
        Result const given = value(e.operand(0));
        if (!given)
            return given;
        // A Conditional goes by a single element, whereas an ArrayConditional chooses for each
        // element and may need both branches.
        Constant const condition = e.is(Kind::Conditional) ? given->element(0) : *given;
        bool const takesThen = holds_everywhere(condition);
        if (!takesThen && !holds_nowhere(condition))
            return mixture(condition, e.operand(1), e.operand(2));

        Result const taken = value(e.operand(takesThen ? 1 : 2));
        if (!taken)
            return taken;
        // The untaken branch supplies a constant only for the sake of its type. If it cannot be
        // typed, the taken value stands on both sides and so decides the type alone.
        Constant const other = standIn(e.operand(takesThen ? 2 : 1)).value_or(*taken);
        return takesThen ? arithmetic::select(condition, *taken, other)
                         : arithmetic::select(condition, other, *taken);
    }

    /// Each branch may leave its domain in the elements that the other one supplies.
    Result mixture(Constant const& condition, Expression const& thenValue, Expression const& elseValue)
    {
        // If the first branch is unknown, the second is not evaluated and the first one's culprit
        // is reported.
        auto const mix = [&](State& evaluator) -> Result {
            Result const a = evaluator.value(thenValue);
            Result const b = a ? evaluator.value(elseValue) : a;
            return b ? arithmetic::select(condition, *a, *b) : b;
        };
        // The first pass ignores checks. With condition [1 0], branches [0.5 Inf] and [7 3] give
        // [0.5 3]: the Inf was dropped, so nothing needs checking. With condition [0 1] the result
        // is [7 Inf], and the second pass repeats the work with checks on, so that a failed one
        // can throw. If none fails, the result that is not finite stands.
        Result const result = mix(unchecked());
        return settings.implicitAsserts && result && !result->isFinite() ? mix(*this) : result;
    }

    /// Some constant of the type of `e`, which is not evaluated.
    std::optional<Constant> standIn(Expression const& e)
    {
        if (Constant const* constant = e.asConstant())
            return *constant;
        try {
            // The branch itself is not computed, but the default typing evaluates the symbols that
            // it mentions. A symbol without a value ends in the handler below, like a type
            // mismatch.
            return make_constant(types()(e));
        } catch (qvf::MessageException const&) {
            return std::nullopt;
        }
    }

    ExpressionType const& types()
    {
        if (settings.types)
            return *settings.types;
        if (!mValueTypes) {
            // Uses the unchecked evaluator, so that finding a type does not trip a domain check. A
            // type hook has to return a type, hence the exception for an unknown value.
            auto const typeOfValue = [this](auto const& path) {
                Result const result = unchecked().value(path);
                if (!result)
                    throw NotEvaluable(result.unknown().node);
                return value_type(*result);
            };
            mValueTypes.emplace();
            mValueTypes->symbolTypeFcn(typeOfValue);
            mValueTypes->subsystemSymbolTypeFcn(typeOfValue);
            mValueTypes->provider(settings.provider);
        }
        return *mValueTypes;
    }

    /// The expression whose value an Extract, an inline call or an Assertion has.
    Outcome<Expression> unwrapped(Expression const& e)
    {
        if (e.is(Kind::FunctionCall))
            return FunctionExpansion()(e.get<FunctionCall>());
        if (e.is(Kind::Assertion))
            return checked(e.get<Assertion>());

        Outcome<Expression> const join = tuple(e.operand(0));
        if (!join)
            return join;
        std::size_t const position = e.get<Extract>().position();
        // Comes before `operand`, which does not test its index. Positions count from zero, so
        // position 1 takes the second element.
        ArraySize{join->operands().size()}.check(position);
        return join->operand(position);
    }

    Outcome<Expression> checked(Assertion const& assertion)
    {
        // Failed errors are collected so that one exception reports them all; failed warnings go
        // out as they are met.
        std::vector<Assert> failed;
        for (Assert const& check : assertion.asserts()) {
            Result const predicate = value(check.pred());
            // An unknown predicate ends the check only if no error has failed before it. A false
            // error followed by an unknown one still throws, but in the opposite order the result
            // is unknown and the false one is never reached.
            if (!predicate && failed.empty())
                return predicate.unknown();
            if (!predicate || holds_everywhere(*predicate))
                continue;
            if (check.type() == AssertType::Error)
                failed.push_back(check);
            else if (settings.warning)
                std::apply(settings.warning, assert_warning_message(check, settings.notes));
        }
        if (!failed.empty())
            throw make_asserts_exception(settings.notes, failed);
        return assertion.expression();
    }

    /// The Join that an expression of tuple type stands for.
    Outcome<Expression> tuple(Expression const& e)
    {
        auto const onward = [&](Outcome<Expression> const& inner) {
            return inner ? qvf::with_stack_room([&] { return tuple(*inner); }) : inner;
        };
        switch (e.id()) {
        case Kind::Join: return e;
        case Kind::Tag:
        case Kind::Last: {
            Outcome<Expression> const join = onward(e.operand(0));
            if (!join || !e.is(TagKind::NoImplicitAsserts))
                return join;
            // Moves the tag from the tuple to its elements: a tagged Join of a and b becomes a
            // Join of tagged a and tagged b. Otherwise the Extract would drop the tag and evaluate
            // its element with checks on.
            return map_operands(*join, [&](Expression const& element) { return operands(e, {element}); });
        }
        case Kind::Extract:
        case Kind::FunctionCall:
        case Kind::Assertion: return onward(unwrapped(e));
        case Kind::Conditional: {
            Result const condition = value(e.operand(0));
            return condition ? onward(e.operand(holds_everywhere(*condition) ? 1 : 2)) : condition.unknown();
        }
        case Kind::Reference: {
            auto const definition = settings.tuple ? settings.tuple(e.path()) : std::nullopt;
            if (!definition)
                return Unknown{e};
            Outcome<Expression> const join = mTuples(e.path(), [&] { return tuple(*definition); });
            // Only successes are kept, so that a hook which has learnt the definition since is
            // asked again.
            if (!join)
                mTuples.forget(e.path());
            return join;
        }
        default: return Unknown{e};
        }
    }

    /// The same evaluator with implicit asserts off.
    State& unchecked()
    {
        if (!settings.implicitAsserts)
            return *this;
        if (!mUnchecked) {
            // A separate State has memos of its own. In a common memo, a value computed without
            // checks would later satisfy a checked evaluation and hide the failure.
            mUnchecked = std::make_shared<State>(settings);
            mUnchecked->settings.implicitAsserts = false;
        }
        return *mUnchecked;
    }

    NodeMap<Result> mNodes;
    DefinitionMemo<Result> mSymbols;
    DefinitionMemo<Outcome<Expression>> mTuples;
    std::optional<ExpressionType> mValueTypes;
    std::shared_ptr<State> mUnchecked;
};

NotEvaluable::NotEvaluable(Expression const& unknown)
    : Cloneable(qvf::platform_message("NotEvaluable", {to_string(unknown, messageDepth)}))
{
}

SymbolFcn operator|(SymbolFcn first, SymbolFcn second)
{
    // Both functions are called without a test, so neither may be empty.
    return [first = std::move(first), second = std::move(second)](ValuePath const& path) {
        std::optional<Constant> answer = first(path);
        return answer ? answer : second(path);
    };
}

WarningFcn defaultWarningHandleFcn()
{
    return [](qvf::MessageId const& id, qvf::ustring const& text) {
        qvf::Warning::get().issuePreformattedWarning(id, text);
    };
}

ExpressionEvaluator::ExpressionEvaluator() : mState(std::make_shared<State>(Settings{})) {}

Constant ExpressionEvaluator::operator()(Expression const& e) const
{
    Result const result = mState->value(e);
    if (!result)
        throw NotEvaluable(result.unknown().node);
    return *result;
}

std::optional<Constant> ExpressionEvaluator::ifKnown(Expression const& e) const
{
    Result const result = mState->value(e);
    if (result)
        return *result;
    // Leaves the culprit for `reference`, which picks it up when a hook called this and then
    // answered nothing.
    mState->lastUnknown = result.unknown();
    return std::nullopt;
}

std::optional<Constant> ExpressionEvaluator::tryEvaluate(Expression const& e) const
{
    try {
        return ifKnown(e);
    } catch (qvf::MessageException const&) {
        return std::nullopt;
    }
}

ExpressionEvaluator::Settings& ExpressionEvaluator::changeSettings()
{
    // Copies the settings but none of the memos, whose values were found under the old settings:
    // after a change of time, a remembered `2 * t` would be wrong. Other copies of the evaluator
    // keep the old State and are not affected.
    mState = std::make_shared<State>(mState->settings);
    return mState->settings;
}

SymbolFcn ExpressionEvaluator::symbolFcn(std::size_t slot) const
{
    auto const& slots = mState->settings.symbols;
    return slot < slots.size() && slots[slot] ? slots[slot] : knowsNothing;
}

void ExpressionEvaluator::symbolFcn(SymbolFcn hook, std::size_t slot)
{
    install(changeSettings().symbols, slot, std::move(hook));
}

void ExpressionEvaluator::subsystemSymbolFcn(SubsystemSymbolFcn hook, std::size_t slot)
{
    install(changeSettings().subsystemSymbols, slot, std::move(hook));
}

ExpressionEvaluator::RecursiveSymbolFcn ExpressionEvaluator::recursiveSymbolFcn() const
{
    return mState->settings.recursiveSymbol;
}

void ExpressionEvaluator::recursiveSymbolFcn(RecursiveSymbolFcn hook)
{
    // An empty hook is replaced, because `reference` calls this one without a test.
    changeSettings().recursiveSymbol = hook ? std::move(hook) : knowsNothing;
}

void ExpressionEvaluator::tupleFcn(TupleFcn hook)
{
    changeSettings().tuple = std::move(hook);
}

void ExpressionEvaluator::functionFcn(FunctionFcn hook)
{
    changeSettings().function = std::move(hook);
}

void ExpressionEvaluator::warningFcn(WarningFcn hook)
{
    // An empty hook silences warnings, since `checked` tests for it.
    changeSettings().warning = std::move(hook);
}

void ExpressionEvaluator::noteMapper(NoteMapper mapper)
{
    changeSettings().notes = std::move(mapper);
}

void ExpressionEvaluator::time(std::optional<double> time)
{
    changeSettings().time = time;
}

void ExpressionEvaluator::startTime(std::optional<double> time)
{
    changeSettings().startTime = time;
}

void ExpressionEvaluator::expressionType(ExpressionType types)
{
    changeSettings().types = std::move(types);
}

void ExpressionEvaluator::implicitAssertsOn(Provider provider)
{
    Settings& settings = changeSettings();
    settings.implicitAsserts = true;
    // Only the typing built from values uses it; types given through `expressionType` keep their
    // own provider.
    settings.provider = std::move(provider);
}

void ExpressionEvaluator::implicitAssertsOff()
{
    changeSettings().implicitAsserts = false;
}

} // namespace mf::core
