#pragma once

// The parts of a System other than its values. All are immutable.

#include "mfxform/platform/expr/Assert.hpp"
#include "mfxform/platform/system/Value.hpp"

#include <map>

namespace mf::core {

/// An expression field of a record, with the kinds of its nodes kept beside the handle: a pass over
/// many records that has nothing to do for most of them then reads the records alone, in order,
/// and not the nodes, which lie all over the heap.
class SummarizedExpression {
public:
    explicit SummarizedExpression(Expression expression)
        : mExpression(std::move(expression)), mKinds(mExpression.kinds())
    {
    }

    // A moved-from field holds the constant 0, and its kinds must say so.
    SummarizedExpression(SummarizedExpression const&) = default;
    SummarizedExpression(SummarizedExpression&& other) noexcept
        : mExpression(std::move(other.mExpression)),
          mKinds(std::exchange(other.mKinds, other.mExpression.kinds()))
    {
    }
    SummarizedExpression& operator=(SummarizedExpression const&) = default;
    SummarizedExpression& operator=(SummarizedExpression&& other) noexcept
    {
        mExpression = std::move(other.mExpression);
        mKinds = std::exchange(other.mKinds, other.mExpression.kinds());
        return *this;
    }
    ~SummarizedExpression() = default;

    Expression const& expression() const { return mExpression; }
    KindSet kinds() const { return mKinds; }
    bool contains(KindSet kinds) const { return mKinds.overlaps(kinds); }

    friend bool operator==(SummarizedExpression const& a, SummarizedExpression const& b)
    {
        return a.mExpression == b.mExpression;
    }

private:
    Expression mExpression;
    KindSet mKinds;
};

/// States that its expression is zero, in every element.
class Equation {
public:
    explicit Equation(Expression expression, Flags flags = {})
        : mExpression(std::move(expression)), mFlags(std::move(flags))
    {
    }

    Expression const& expression() const { return mExpression.expression(); }
    /// Whether a node of one of the kinds lies in the expression. O(1); it reads no node.
    bool contains(KindSet kinds) const { return mExpression.contains(kinds); }
    Flags const& flags() const { return mFlags; }

    Equation withExpression(Expression expression) const
    {
        return detail::with_field(*this, &Equation::mExpression, SummarizedExpression(std::move(expression)));
    }
    Equation withFlags(Flags flags) const
    {
        return detail::with_field(*this, &Equation::mFlags, std::move(flags));
    }

    friend bool operator==(Equation const&, Equation const&) = default;

private:
    SummarizedExpression mExpression;
    Flags mFlags;
};

} // namespace mf::core

/// Freeing an equation reads the nodes that die with it. A transform that rewrites most equations of a
/// large system leaves the old ones to be freed long after they were read, when each of those nodes
/// would miss the cache in turn; they are fetched a batch at a time instead.
template <>
struct qvf::FreeingAhead<mf::core::Equation> {
    static void ahead(std::span<mf::core::Equation const> equations, std::size_t position);
};

namespace mf::core {

/// An equation that the solution satisfies beyond those that determine it.
class ConstraintEquation {
public:
    explicit ConstraintEquation(Expression expression, Flags flags = {})
        : mExpression(std::move(expression)), mFlags(std::move(flags))
    {
    }

    Expression const& expression() const { return mExpression.expression(); }
    /// Whether a node of one of the kinds lies in the expression. O(1); it reads no node.
    bool contains(KindSet kinds) const { return mExpression.contains(kinds); }
    Flags const& flags() const { return mFlags; }

    ConstraintEquation withExpression(Expression expression) const
    {
        return detail::with_field(*this, &ConstraintEquation::mExpression,
                                  SummarizedExpression(std::move(expression)));
    }

    friend bool operator==(ConstraintEquation const&, ConstraintEquation const&) = default;

private:
    SummarizedExpression mExpression;
    Flags mFlags;
};

/// An equation that holds at the start only.
class InitialEquation {
public:
    explicit InitialEquation(Expression expression, Priority::Type priority = Priority::High,
                             Flags flags = {})
        : mExpression(std::move(expression)), mPriority(priority), mFlags(std::move(flags))
    {
    }

    Expression const& expression() const { return mExpression.expression(); }
    /// Whether a node of one of the kinds lies in the expression. O(1); it reads no node.
    bool contains(KindSet kinds) const { return mExpression.contains(kinds); }
    Priority::Type priority() const { return mPriority; }
    Flags const& flags() const { return mFlags; }

    InitialEquation withExpression(Expression expression) const
    {
        return detail::with_field(*this, &InitialEquation::mExpression,
                                  SummarizedExpression(std::move(expression)));
    }

    friend bool operator==(InitialEquation const&, InitialEquation const&) = default;

private:
    SummarizedExpression mExpression;
    Priority::Type mPriority;
    Flags mFlags;
};

/// When the predicate fires, the equations assign and the nested events are tried; when it does not,
/// the else event is.
class Event {
public:
    explicit Event(Expression predicate, Vector<Equation> equations = {}, Vector<Event> nestedEvents = {},
                   std::optional<Event> const& elseEvent = {});

    Event(Event const&) = default;
    Event(Event&&) = default;
    Event& operator=(Event const&) = default;
    Event& operator=(Event&&) = default;
    ~Event();

    Expression const& predicate() const;
    Vector<Equation> const& equations() const;
    Vector<Event> const& nestedEvents() const;
    std::optional<Event> const& elseEvent() const;

    /// Iteration yields the event itself, then its nested events, then its else chain, each with all
    /// that lies below it.
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(Event const& root) : mPending{&root} {}

        Event const& operator*() const { return *mPending.back(); }
        Iterator& operator++();

        friend bool operator==(Iterator const&, Iterator const&) = default;

    private:
        std::vector<Event const*> mPending;
    };

    Iterator begin() const { return Iterator(*this); }
    Iterator end() const { return {}; }

    /// Whether both are one event, not two made apart. O(1).
    bool isSameEvent(Event const& other) const { return mBody == other.mBody; }

    friend bool operator==(Event const& a, Event const& b);

private:
    struct Body;

    std::shared_ptr<Body const> mBody;
};

/// How the sign of a zero crossing's expression decides its condition.
struct ZcType {
    enum Type : std::uint8_t { NonStrict = 0, Strict = 1, Sign = 2 };
};

/// An expression whose change of sign the solver has to locate.
class Zc {
public:
    Zc(Expression expression, ZcType::Type type, OriginSet origins = {})
        : mExpression(std::move(expression)), mType(type), mOrigins(std::move(origins))
    {
    }

    Expression const& expression() const { return mExpression.expression(); }
    bool contains(KindSet kinds) const { return mExpression.contains(kinds); }
    ZcType::Type type() const { return mType; }
    OriginSet const& origins() const { return mOrigins; }

    Zc withExpression(Expression expression) const
    {
        return detail::with_field(*this, &Zc::mExpression, SummarizedExpression(std::move(expression)));
    }
    Zc withOrigins(OriginSet origins) const
    {
        return detail::with_field(*this, &Zc::mOrigins, std::move(origins));
    }

    friend bool operator==(Zc const&, Zc const&) = default;

private:
    SummarizedExpression mExpression;
    ZcType::Type mType;
    OriginSet mOrigins;
};

/// A set of bits. Those without a name here are the host's.
class ObservableFlags {
public:
    enum Bit : unsigned {
        Branch = 4,           ///< a branch's through variable; affine in the continuous variables
        DemotedState = 16,    ///< its variable was differential and has become algebraic
        FrequencyDomain = 64, ///< it belongs to the frequency domain
        MixedDomain = 128,    ///< it mixes the domains, or is not affine in the frequency domain
        ZeroCrossings = 256,  ///< its conditions get modes and zero crossings; the highest, which the
                              ///< summary of an observable map counts on
    };

    ObservableFlags(unsigned value = 0) : mValue(value) {}

    unsigned value() const { return mValue; }
    bool has(Bit bit) const { return (mValue & bit) != 0; }
    ObservableFlags with(Bit bit) const { return mValue | bit; }

    friend bool operator==(ObservableFlags, ObservableFlags) = default;

private:
    unsigned mValue;
};

/// Where an observable's nominal value comes from. The numbers are the host's; transforms pass them on.
struct NominalSource {
    enum Type : std::uint8_t { Unspecified = 0 };
};

/// A quantity that the modeller can ask for. It outlives the variables that it was stated in.
class Observable {
public:
    Observable(ObservableFlags flags, Expression expression, Unit unit = {}, Unit compUnit = {},
               Priority::Type priority = Priority::None, Expression initialValue = {},
               qvf::Positive<double> abstol = 1e-6, NominalSource::Type nominalSource = {},
               std::optional<NoteNumber> description = {}, OptionalOrigin origin = {})
        : mFlags(flags),
          mExpression(std::move(expression)),
          mUnit(unit),
          mCompUnit(compUnit),
          mPriority(priority),
          mInitialValue(std::move(initialValue)),
          mAbstol(abstol),
          mNominalSource(nominalSource),
          mDescription(description),
          mOrigin(origin)
    {
    }

    ObservableFlags flags() const { return mFlags; }
    Expression const& expression() const { return mExpression.expression(); }
    Unit unit() const { return mUnit; }
    Unit compUnit() const { return mCompUnit; }
    Priority::Type priority() const { return mPriority; }
    Expression const& initial_value() const { return mInitialValue.expression(); }
    /// The kinds of the nodes of the expression and the initial value. O(1).
    KindSet kinds() const { return mExpression.kinds() | mInitialValue.kinds(); }
    /// Whether a node of one of the kinds lies in the expression or the initial value. O(1).
    bool contains(KindSet kinds) const { return this->kinds().overlaps(kinds); }
    qvf::Positive<double> abstol() const { return mAbstol; }
    NominalSource::Type nominalSource() const { return mNominalSource; }
    std::optional<NoteNumber> const& description() const { return mDescription; }
    OptionalOrigin const& origin() const { return mOrigin; }

    Observable withFlags(ObservableFlags flags) const
    {
        return detail::with_field(*this, &Observable::mFlags, flags);
    }
    Observable withExpression(Expression expression) const
    {
        return detail::with_field(*this, &Observable::mExpression,
                                  SummarizedExpression(std::move(expression)));
    }
    Observable withPriority(Priority::Type priority) const
    {
        return detail::with_field(*this, &Observable::mPriority, priority);
    }
    Observable withInitialValue(Expression initialValue) const
    {
        return detail::with_field(*this, &Observable::mInitialValue,
                                  SummarizedExpression(std::move(initialValue)));
    }
    Observable withDescription(std::optional<NoteNumber> description) const
    {
        return detail::with_field(*this, &Observable::mDescription, description);
    }
    Observable withOrigin(OptionalOrigin origin) const
    {
        return detail::with_field(*this, &Observable::mOrigin, origin);
    }

    friend bool operator==(Observable const&, Observable const&) = default;

private:
    ObservableFlags mFlags;
    SummarizedExpression mExpression;
    Unit mUnit;
    Unit mCompUnit;
    Priority::Type mPriority;
    SummarizedExpression mInitialValue;
    qvf::Positive<double> mAbstol;
    NominalSource::Type mNominalSource;
    std::optional<NoteNumber> mDescription;
    OptionalOrigin mOrigin;
};

/// The name of a subsystem class.
using ClassName = qvf::BasicZtIdPath<1>;

/// Binds a parameter of the class to an expression of the system that holds the instance.
class InstanceArgument {
public:
    InstanceArgument(ValuePath name, Expression value) : mName(name), mValue(std::move(value)) {}

    ValuePath const& name() const { return mName; }
    Expression const& value() const { return mValue; }

    friend bool operator==(InstanceArgument const&, InstanceArgument const&) = default;

private:
    ValuePath mName;
    Expression mValue;
};

class SubsystemInstance {
public:
    explicit SubsystemInstance(ClassName subsystemName, Vector<InstanceArgument> initList = {},
                               OptionalOrigin origin = {})
        : mSubsystemName(std::move(subsystemName)), mInitList(std::move(initList)), mOrigin(origin)
    {
    }

    ClassName const& subsystemName() const { return mSubsystemName; }
    Vector<InstanceArgument> const& initList() const { return mInitList; }
    OptionalOrigin const& origin() const { return mOrigin; }

    SubsystemInstance withInitList(Vector<InstanceArgument> initList) const
    {
        return detail::with_field(*this, &SubsystemInstance::mInitList, std::move(initList));
    }
    SubsystemInstance withOrigin(OptionalOrigin origin) const
    {
        return detail::with_field(*this, &SubsystemInstance::mOrigin, origin);
    }

    friend bool operator==(SubsystemInstance const&, SubsystemInstance const&) = default;

private:
    ClassName mSubsystemName;
    Vector<InstanceArgument> mInitList;
    OptionalOrigin mOrigin;
};

/// The texts that origins and descriptions refer to by number.
class Notes {
public:
    using NoteMap = std::map<NoteNumber, qvf::ustring>;

    Notes() = default;
    explicit Notes(NoteMap notes) : mNotes(std::move(notes)) {}

    NoteMap const& noteMap() const { return mNotes.read(); }

    /// Empty for an unknown number.
    qvf::ustring const& note(NoteNumber number) const;

    friend bool operator==(Notes const& a, Notes const& b) { return a.noteMap() == b.noteMap(); }

private:
    qvf::CopyOnWrite<NoteMap> mNotes;
};

} // namespace mf::core

/// An observable map keeps the flags of its observables and the kinds of their nodes, so that a pass can
/// tell in O(1) that none has a flag, or that none holds a node of the kinds that it is after.
template <>
struct qvf::MapSummary<mf::core::Observable> {
    /// The flags take the low bits of the word, and the kinds the rest.
    static constexpr unsigned flagBits = 64 - mf::core::KindSet::wordBits;
    static constexpr std::uint64_t flagMask = (std::uint64_t{1} << flagBits) - 1;
    static_assert(mf::core::ObservableFlags::ZeroCrossings <= flagMask,
                  "the highest named flag keeps its bit");

    static constexpr std::uint64_t bits(mf::core::KindSet kinds) { return kinds.word() << flagBits; }

    static std::uint64_t of(mf::core::Observable const& observable)
    {
        return (observable.flags().value() & flagMask) | bits(observable.kinds());
    }
};
