/*
 * Implements what a Value offers whatever its kind: its name, its views as a variable or a
 * definition, equality, and a visit to its expression fields. Most of these go through visit() and
 * choose at compile time by what the content type provides. On construction summarize() runs once
 * and stores facts beside the content pointer; as the content is immutable, they never need
 * refreshing.
 */
#include "mfxform/platform/system/Value.hpp"

namespace mf::core {

std::string_view name(ValueKind kind)
{
    // Indexed by the enumerator, so the order must be that of ValueKind: Delayed is 7, and
    // names[7] is "Delayed".
    static constexpr std::string_view names[] = {
        "ConstantValue", "Parameter", "DerivedParameter", "Continuous", "Discrete",     "Input",
        "Mode",          "Delayed",   "DiscreteExplicit", "Cache",      "Intermediate", "SampleHit"};
    return names[static_cast<std::size_t>(kind)];
}

Variable const* Value::asVariable() const
{
    return visit([]<class Content>(Content const& content) -> Variable const* {
        if constexpr (std::derived_from<Content, Variable>)
            return &content;
        else
            return nullptr;
    });
}

namespace {
// The same test that definition() makes, given a name so that the assertions below can use it.
template <class Content>
constexpr bool has_definition = requires(Content const& content)
{
    content.expression();
};
} // namespace

// The assertions repeat the list in KindsWithDefinition and do not read it, so a kind that gains
// or loses expression() needs a change in both places.
static_assert(has_definition<DerivedParameter> && has_definition<Mode> && has_definition<Cache> &&
                  has_definition<Intermediate>,
              "KindsWithDefinition names each kind that has an expression");
static_assert(!has_definition<ConstantValue> && !has_definition<Parameter> && !has_definition<Continuous> &&
                  !has_definition<Discrete> && !has_definition<Input> && !has_definition<Delayed> &&
                  !has_definition<DiscreteExplicit> && !has_definition<SampleHit>,
              "KindsWithDefinition names only the kinds that have an expression");

static_assert(sizeof(Value) <= 4 * sizeof(void*), "the facts beside the pointer fit the room that it leaves");

Expression const* Value::definition() const
{
    return visit([](auto const& content) -> Expression const* {
        if constexpr (requires { content.expression(); })
            return &content.expression();
        else
            return nullptr;
    });
}

OptionalOrigin Value::origin() const
{
    return visit([](auto const& content) -> OptionalOrigin {
        if constexpr (requires { content.origin(); })
            return content.origin();
        else
            return std::nullopt;
    });
}

void Value::summarize()
{
    for_each_expression(*this, [&](Expression const& e) { mKindsInside = mKindsInside | e.kinds(); });
    if (Variable const* variable = asVariable()) {
        // A start of 5 sets the scalar type; a start of [1 2], or one that is not a literal,
        // leaves it empty, and the type must then be found by typing the initial value.
        if (Constant const* start = variable->initial_value().asConstant(); start && !start->isArray())
            mEvidentScalarType = start->base();
        mVariablePriority = variable->priority();
        mHasInitialRange = variable->initial_range().has_value();
    }
    if (auto const* variable = getIf<Continuous>())
        mKnownFlags = variable->knownFlags();
}

void Value::throwBadGet(ValueKind expected)
{
    throw qvf::BadGet("mf::core::" + std::string(name(expected)));
}

bool operator==(Value const& a, Value const& b)
{
    // Copies of one value are equal without a look at their content. Otherwise the kinds must be
    // compared before the visit, because b.get would throw for a different kind.
    return a.isSameValue(b) || (a.id() == b.id() && a.visit([&]<class Content>(Content const& content) {
               return content == b.get<Content>();
           }));
}

// Calls nothing for a ConstantValue, a Parameter, an Input or a SampleHit. The summary of node
// kinds is built from this visit, so a new expression field has to be added here, or kinds() and
// contains() will miss it, as will passes that rely on them.
void for_each_expression(Value const& value, FunctionRef<void(Expression const&)> visitor)
{
    if (Variable const* variable = value.asVariable()) {
        visitor(variable->initial_value());
        if (auto const* discrete = value.getIf<DiscreteExplicit>())
            visitor(discrete->update());
        if (auto const& range = variable->initial_range()) {
            visitor(range->min());
            visitor(range->max());
        }
    } else if (Expression const* definition = value.definition()) {
        visitor(*definition);
    } else if (auto const* delayed = value.getIf<Delayed>()) {
        for (Expression const* field :
             {&delayed->expr(), &delayed->tau(), &delayed->hist(), &delayed->taumax()})
            visitor(*field);
    }
}

} // namespace mf::core
