#pragma once

#include "mfxform/platform/expr/Expression.hpp"
#include "mfxform/platform/expr/Origin.hpp"
#include "mfxform/platform/foundation/Positive.hpp"
#include "mfxform/platform/foundation/SequenceMap.hpp"
#include "mfxform/platform/system/MFFlagStrings.hpp"
#include "mfxform/platform/system/TransformInfo.hpp"
#include "mfxform/platform/system/WithField.hpp"

namespace mf::core {

enum class ValueKind : std::uint8_t {
    ConstantValue = 0,
    Parameter,
    DerivedParameter,
    Continuous,
    Discrete,
    Input,
    Mode,
    Delayed,
    DiscreteExplicit,
    Cache,
    Intermediate,
    SampleHit,
};

std::string_view name(ValueKind kind);

/// How hard initialisation tries to meet an initial value.
struct Priority {
    enum Type : std::uint8_t {
        High = 0,
        Low = 1,
        None = 2,
        Unresolved = 3, ///< left open by the front end, for ResolvePriority
    };
};

/// The text of a physical unit, such as "kV".
using Unit = qvf::TableString;

/// Bounds on an initial value.
class Range {
public:
    Range(Expression min, Expression max) : mMin(std::move(min)), mMax(std::move(max)) {}

    Expression const& min() const { return mMin; }
    Expression const& max() const { return mMax; }

    friend bool operator==(Range const&, Range const&) = default;

private:
    Expression mMin;
    Expression mMax;
};

class ConstantValue {
public:
    static constexpr ValueKind kind = ValueKind::ConstantValue;

    explicit ConstantValue(Constant value, OptionalOrigin origin = {})
        : mValue(std::move(value)), mOrigin(origin)
    {
    }

    Constant const& value() const { return mValue; }
    OptionalOrigin const& origin() const { return mOrigin; }

    friend bool operator==(ConstantValue const&, ConstantValue const&) = default;

private:
    Constant mValue;
    OptionalOrigin mOrigin;
};

/// Fixed during a simulation, but unknown until it starts; in a class, an instance supplies it.
class Parameter {
public:
    static constexpr ValueKind kind = ValueKind::Parameter;

    explicit Parameter(Type type, OptionalOrigin origin = {}) : mType(std::move(type)), mOrigin(origin) {}

    Type const& type() const { return mType; }
    OptionalOrigin const& origin() const { return mOrigin; }

    friend bool operator==(Parameter const&, Parameter const&) = default;

private:
    Type mType;
    OptionalOrigin mOrigin;
};

/// Given by the simulator at every instant.
class Input {
public:
    static constexpr ValueKind kind = ValueKind::Input;

    explicit Input(Type type, Unit unit = {}, OptionalOrigin origin = {})
        : mType(std::move(type)), mUnit(unit), mOrigin(origin)
    {
    }

    Type const& type() const { return mType; }
    Unit unit() const { return mUnit; }
    OptionalOrigin const& origin() const { return mOrigin; }

    friend bool operator==(Input const&, Input const&) = default;

private:
    Type mType;
    Unit mUnit;
    OptionalOrigin mOrigin;
};

/// A condition or a rounding that is held between events.
class Mode {
public:
    static constexpr ValueKind kind = ValueKind::Mode;

    explicit Mode(Expression expression, OriginSet origins = {})
        : mExpression(std::move(expression)), mOrigins(std::move(origins))
    {
    }

    Expression const& expression() const { return mExpression; }
    OriginSet const& origins() const { return mOrigins; }

    friend bool operator==(Mode const&, Mode const&) = default;

private:
    Expression mExpression;
    OriginSet mOrigins;
};

/// The value that `expr` had `tau` ago, or `hist` before the start.
class Delayed {
public:
    static constexpr ValueKind kind = ValueKind::Delayed;

    Delayed(Expression expr, Expression tau, Expression hist, Expression taumax, OptionalOrigin origin = {})
        : mExpr(std::move(expr)),
          mTau(std::move(tau)),
          mHist(std::move(hist)),
          mTaumax(std::move(taumax)),
          mOrigin(origin)
    {
    }

    Expression const& expr() const { return mExpr; }
    Expression const& tau() const { return mTau; }
    Expression const& hist() const { return mHist; }
    Expression const& taumax() const { return mTaumax; }
    OptionalOrigin const& origin() const { return mOrigin; }

    friend bool operator==(Delayed const&, Delayed const&) = default;

private:
    Expression mExpr;
    Expression mTau;
    Expression mHist;
    Expression mTaumax;
    OptionalOrigin mOrigin;
};

/// A logical scalar that is true at the times offset, offset + period, ...
class SampleHit {
public:
    static constexpr ValueKind kind = ValueKind::SampleHit;

    SampleHit(double period, double offset) : mPeriod(period), mOffset(offset) {}

    double period() const { return mPeriod; }
    double offset() const { return mOffset; }

    friend bool operator==(SampleHit const&, SampleHit const&) = default;

private:
    double mPeriod;
    double mOffset;
};

/// A name for an expression.
template <ValueKind K>
class DefinedValue {
public:
    static constexpr ValueKind kind = K;

    explicit DefinedValue(Expression expression, OptionalOrigin origin = {})
        : mExpression(std::move(expression)), mOrigin(origin)
    {
    }

    Expression const& expression() const { return mExpression; }
    OptionalOrigin const& origin() const { return mOrigin; }

    friend bool operator==(DefinedValue const&, DefinedValue const&) = default;

private:
    Expression mExpression;
    OptionalOrigin mOrigin;
};

/// Computed once, from parameters and constants.
using DerivedParameter = DefinedValue<ValueKind::DerivedParameter>;

/// The value that its expression had at the previous step.
using Cache = DefinedValue<ValueKind::Cache>;

/// Always equal to its expression.
using Intermediate = DefinedValue<ValueKind::Intermediate>;

/// What the three kinds of variable have in common. A variable has the type of its initial value.
class Variable {
public:
    Priority::Type priority() const { return mPriority; }
    Expression const& initial_value() const { return mInitialValue; }
    OptionalOrigin const& origin() const { return mOrigin; }
    std::optional<Range> const& initial_range() const { return mInitialRange; }
    std::optional<TransformInfo> const& info() const { return mInfo; }

    friend bool operator==(Variable const&, Variable const&) = default;

protected:
    Variable(Priority::Type priority, Expression initialValue, OptionalOrigin origin,
             std::optional<Range> initialRange, std::optional<TransformInfo> info)
        : mPriority(priority),
          mInitialValue(std::move(initialValue)),
          mOrigin(origin),
          mInitialRange(std::move(initialRange)),
          mInfo(std::move(info))
    {
    }

private:
    template <class>
    friend class VariableOf;

    Priority::Type mPriority;
    Expression mInitialValue;
    OptionalOrigin mOrigin;
    std::optional<Range> mInitialRange;
    std::optional<TransformInfo> mInfo;
};

template <class Self>
class VariableOf : public Variable {
public:
    Self withPriority(Priority::Type priority) const
    {
        return detail::with_field(self(), &Variable::mPriority, priority);
    }
    Self withInitialValue(Expression value) const
    {
        return detail::with_field(self(), &Variable::mInitialValue, std::move(value));
    }
    Self withOrigin(OptionalOrigin origin) const
    {
        return detail::with_field(self(), &Variable::mOrigin, origin);
    }
    Self withInitialRange(std::optional<Range> range) const
    {
        return detail::with_field(self(), &Variable::mInitialRange, std::move(range));
    }
    Self withInfo(std::optional<TransformInfo> info) const
    {
        return detail::with_field(self(), &Variable::mInfo, std::move(info));
    }

protected:
    using Variable::Variable;

private:
    Self const& self() const { return static_cast<Self const&>(*this); }
};

/// An unknown of the equations.
class Continuous : public VariableOf<Continuous> {
public:
    static constexpr ValueKind kind = ValueKind::Continuous;

    Continuous(Priority::Type priority, Expression initialValue, qvf::Positive<double> abstol,
               Flags flags = {}, OptionalOrigin origin = {}, std::optional<Range> initialRange = {},
               std::optional<TransformInfo> info = {})
        : VariableOf(priority, std::move(initialValue), origin, std::move(initialRange), std::move(info)),
          mAbstol(abstol),
          mFlags(std::move(flags)),
          mKnownFlags(mFlags)
    {
    }

    qvf::Positive<double> abstol() const { return mAbstol; }
    Flags const& flags() const { return mFlags; }
    KnownFlagSet knownFlags() const { return mKnownFlags; }

    Continuous withAbstol(qvf::Positive<double> abstol) const
    {
        return detail::with_field(*this, &Continuous::mAbstol, abstol);
    }
    Continuous withFlags(Flags flags) const
    {
        Continuous changed = detail::with_field(*this, &Continuous::mFlags, std::move(flags));
        changed.mKnownFlags = KnownFlagSet(changed.mFlags);
        return changed;
    }

    friend bool operator==(Continuous const&, Continuous const&) = default;

private:
    qvf::Positive<double> mAbstol;
    Flags mFlags;
    KnownFlagSet mKnownFlags;
};

/// A variable that events assign to.
class Discrete : public VariableOf<Discrete> {
public:
    static constexpr ValueKind kind = ValueKind::Discrete;

    Discrete(Priority::Type priority, Expression initialValue, OptionalOrigin origin = {},
             std::optional<TransformInfo> info = {}, std::optional<Range> initialRange = {})
        : VariableOf(priority, std::move(initialValue), origin, std::move(initialRange), std::move(info))
    {
    }
};

/// A discrete variable that states its own next value.
class DiscreteExplicit : public VariableOf<DiscreteExplicit> {
public:
    static constexpr ValueKind kind = ValueKind::DiscreteExplicit;

    DiscreteExplicit(Priority::Type priority, Expression initialValue, Expression update,
                     OptionalOrigin origin = {}, std::optional<TransformInfo> info = {},
                     std::optional<Range> initialRange = {})
        : VariableOf(priority, std::move(initialValue), origin, std::move(initialRange), std::move(info)),
          mUpdate(std::move(update))
    {
    }

    Expression const& update() const { return mUpdate; }

    DiscreteExplicit withUpdate(Expression update) const
    {
        return detail::with_field(*this, &DiscreteExplicit::mUpdate, std::move(update));
    }

    friend bool operator==(DiscreteExplicit const&, DiscreteExplicit const&) = default;

private:
    Expression mUpdate;
};

/// One of the twelve kinds of value; immutable and shared. A reference to its content stays valid
/// for as long as any copy lives.
class Value {
public:
    /// The real constant 0.
    Value() : Value(ConstantValue(Constant())) {}

    template <class Content>
    requires std::same_as<decltype(Content::kind), ValueKind const> Value(Content content)
        : mContent(std::make_shared<Content>(std::move(content))), mKind(Content::kind)
    {
        summarize();
    }

    ValueKind id() const { return mKind; }

    /// Whether it is of one of these kinds.
    template <class... Contents>
    bool is() const
    {
        return ((mKind == Contents::kind) || ...);
    }

    /// The kinds of the nodes of its expression fields. O(1).
    KindSet kinds() const { return mKindsInside; }
    /// Whether one of its expression fields holds a node of these kinds. O(1).
    bool contains(KindSet kinds) const { return mKindsInside.overlaps(kinds); }

    /// Set for a variable that starts at a scalar literal, as most values of a large system do.
    std::optional<ElementType> evidentScalarType() const { return mEvidentScalarType; }

    /// The known flags of a Continuous; none for another kind.
    KnownFlagSet knownFlags() const { return mKnownFlags; }

    /// The priority of a Continuous, a Discrete or a DiscreteExplicit; none for another kind. O(1).
    std::optional<Priority::Type> variablePriority() const { return mVariablePriority; }

    /// Whether it is a variable whose priority the front end has left open. O(1).
    bool hasOpenPriority() const { return mVariablePriority == Priority::Unresolved; }

    /// Whether it is a variable with bounds on its initial value. O(1): a pass over all values need not
    /// read the content of the many that have none.
    bool hasInitialRange() const { return mHasInitialRange; }

    /// Null for another kind.
    template <class Content>
    Content const* getIf() const
    {
        return is<Content>() ? static_cast<Content const*>(mContent.get()) : nullptr;
    }

    /// Throws qvf::BadGet for another kind.
    template <class Content>
    Content const& get() const
    {
        if (!is<Content>())
            throwBadGet(Content::kind);
        return *static_cast<Content const*>(mContent.get());
    }

    /// Null unless it is a Continuous, a Discrete or a DiscreteExplicit.
    Variable const* asVariable() const;

    /// The expression of a DerivedParameter, a Mode, a Cache or an Intermediate; else null.
    Expression const* definition() const;

    /// Where it was declared. A SampleHit has no origin, and a Mode's set of them does not count.
    OptionalOrigin origin() const;

    /// Calls `visitor` with the content.
    template <class Visitor>
    decltype(auto) visit(Visitor&& visitor) const
    {
        switch (mKind) {
        case ValueKind::ConstantValue: return visitor(get<ConstantValue>());
        case ValueKind::Parameter: return visitor(get<Parameter>());
        case ValueKind::DerivedParameter: return visitor(get<DerivedParameter>());
        case ValueKind::Continuous: return visitor(get<Continuous>());
        case ValueKind::Discrete: return visitor(get<Discrete>());
        case ValueKind::Input: return visitor(get<Input>());
        case ValueKind::Mode: return visitor(get<Mode>());
        case ValueKind::Delayed: return visitor(get<Delayed>());
        case ValueKind::DiscreteExplicit: return visitor(get<DiscreteExplicit>());
        case ValueKind::Cache: return visitor(get<Cache>());
        case ValueKind::Intermediate: return visitor(get<Intermediate>());
        case ValueKind::SampleHit: break;
        }
        return visitor(get<SampleHit>());
    }

    /// Asks the processor for the content, and for the count of its owners, which make_shared keeps in
    /// the same block just before it: a pass that copies many values touches both.
    void prefetch() const
    {
        auto const address = reinterpret_cast<std::uintptr_t>(mContent.get());
        __builtin_prefetch(reinterpret_cast<void const*>(address - 2 * sizeof(void*)), 1);
        __builtin_prefetch(mContent.get());
    }

    /// Whether the two are copies of one value, not merely equal.
    bool isSameValue(Value const& other) const { return mContent == other.mContent; }

    friend bool operator==(Value const& a, Value const& b);

private:
    [[noreturn]] static void throwBadGet(ValueKind expected);
    void summarize();

    std::shared_ptr<void const> mContent;
    // Beside the pointer, so that a pass over all values need not follow it. In this order they fill
    // the room that the pointer leaves in a block of four words.
    KindSet mKindsInside;
    ValueKind mKind;
    std::optional<ElementType> mEvidentScalarType;
    std::optional<Priority::Type> mVariablePriority;
    bool mHasInitialRange = false;
    KnownFlagSet mKnownFlags;
};

} // namespace mf::core

/// A value map keeps the kinds of its values, whether any priority is open, and the kinds of the nodes in
/// their fields, so that a pass can tell in O(1) that it holds none of a kind, that there is no priority to
/// settle, or that no value holds a node of the kinds that it is after.
template <>
struct qvf::MapSummary<mf::core::Value> {
    static constexpr unsigned kindBits = static_cast<unsigned>(mf::core::ValueKind::SampleHit) + 1;
    /// The kinds of the nodes take the highest bits.
    static constexpr unsigned nodeKindsShift = 64 - mf::core::KindSet::wordBits;
    static_assert(kindBits < nodeKindsShift, "a bit for each kind, and one for the open priorities");

    static constexpr std::uint64_t bit(mf::core::ValueKind kind)
    {
        return std::uint64_t{1} << static_cast<unsigned>(kind);
    }
    static constexpr std::uint64_t openPriority = std::uint64_t{1} << kindBits;
    static constexpr std::uint64_t bits(mf::core::KindSet kinds) { return kinds.word() << nodeKindsShift; }

    static std::uint64_t of(mf::core::Value const& value)
    {
        return bit(value.id()) | (value.hasOpenPriority() ? openPriority : 0) | bits(value.kinds());
    }
};

namespace mf::core {

using ValueMap = qvf::SequenceMap<ValuePath, Value>;

/// Whether the map can hold a value of one of these kinds; false means that it holds none. O(1).
template <class... Contents>
bool may_hold(ValueMap const& values)
{
    return (values.summary() & (qvf::MapSummary<Value>::bit(Contents::kind) | ...)) != 0;
}

/// Whether a value of the map may have an open priority; false means that none has. O(1).
inline bool may_hold_open_priorities(ValueMap const& values)
{
    return (values.summary() & qvf::MapSummary<Value>::openPriority) != 0;
}

/// Whether a field of a value of the map can hold a node of one of the kinds; false means that none does.
/// O(1).
inline bool may_hold(ValueMap const& values, KindSet kinds)
{
    return (values.summary() & qvf::MapSummary<Value>::bits(kinds)) != 0;
}

/// A set of kinds that a pass asks both of single values and of a whole map, named once.
template <class... Contents>
struct ValueKinds {
    static bool of(Value const& value) { return value.is<Contents...>(); }
    /// False when the map holds none of them. O(1).
    static bool mayBeIn(ValueMap const& values) { return may_hold<Contents...>(values); }
};

/// The kinds for which `Value::definition` gives an expression.
using KindsWithDefinition = ValueKinds<DerivedParameter, Mode, Cache, Intermediate>;

/// Calls `visitor` for each expression field: the initial value, the update, the range's minimum and
/// maximum; a definition; or a Delayed's expr, tau, hist and taumax.
void for_each_expression(Value const& value, FunctionRef<void(Expression const&)> visitor);

} // namespace mf::core
