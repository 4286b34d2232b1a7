#pragma once

#include <cstdint>
#include <string_view>

namespace mf::core {

/// The kinds of expression node; Nodes.hpp says what each means.
enum class Kind : std::uint8_t {
    Constant = 0,
    Colon,
    Eye,
    UniformArray,
    Op,
    Accum,
    Extrema,
    Conditional,
    ArrayConditional,
    BlockIndex,
    ArrayIndex,
    ScalarIndex,
    Extract,
    Concatenate,
    Join,
    FunctionCall,
    Reshape,
    Repmat,
    Conversion,
    ToArray,
    Assertion,
    ExternalCall,
    Tag,
    Der,
    Integ,
    Delay,
    TransferFunction,
    Edge,
    Last,
    InitialEvent,
    Update,
    Sample,
    Reference,
    SubsystemReference,
    StartTime,
    Time,
    Dot,
};

inline constexpr unsigned kindCount = 37;
static_assert(static_cast<unsigned>(Kind::Dot) == kindCount - 1);

std::string_view name(Kind kind);

/// What a Tag node says about the expression under it.
enum class TagKind : std::uint8_t {
    NoEvent = 0,
    Origin,
    OriginStack,
    RequireVariability,
    EventPredicate,
    FrequencyTimeInterface,
    NoImplicitAsserts,
};

inline constexpr unsigned tagKindCount = 7;

/// A set of node kinds. It can tell the kinds of tag apart; Kind::Tag stands for all of them.
class KindSet {
public:
    constexpr KindSet() = default;
    constexpr KindSet(Kind kind) : mBits(kind == Kind::Tag ? allTags : bit(static_cast<unsigned>(kind))) {}
    constexpr KindSet(TagKind kind) : mBits(bit(kindCount + static_cast<unsigned>(kind))) {}

    /// All kinds of node; not `higherDot` or `subsystemDot`, which no kind implies.
    static constexpr KindSet all() { return KindSet(bit(kindCount + tagKindCount) - 1); }

    /// Set, beside Kind::Dot, for a Dot above the first level. Most systems have none, and a pass that
    /// lowers them tells so from the summaries of the records, without a node being read. Such a Dot
    /// is of this set, so a rewrite or a walk that names it goes down only where one lies below.
    static constexpr KindSet higherDot() { return KindSet(bit(kindCount + tagKindCount)); }

    /// Set, beside Kind::Dot, for a Dot of a value of a subsystem instance, which a pass over local
    /// derivatives has to refuse wherever it stands, and so has to know of before it skips a part. Such
    /// a Dot is of this set too.
    static constexpr KindSet subsystemDot() { return KindSet(bit(kindCount + tagKindCount + 1)); }

    /// How many bits `word` may have set: one for each kind of node and of tag, and two for the Dots.
    static constexpr unsigned wordBits = kindCount + tagKindCount + 2;

    /// The set as a word of `wordBits` bits, for a summary that keeps it beside other bits.
    constexpr std::uint64_t word() const { return mBits; }

    constexpr bool overlaps(KindSet other) const { return (mBits & other.mBits) != 0; }
    constexpr KindSet without(KindSet other) const { return KindSet(mBits & ~other.mBits); }

    friend constexpr KindSet operator|(KindSet a, KindSet b) { return KindSet(a.mBits | b.mBits); }
    friend constexpr bool operator==(KindSet, KindSet) = default;

private:
    static constexpr std::uint64_t allTags = ((std::uint64_t{1} << tagKindCount) - 1) << kindCount;

    static constexpr std::uint64_t bit(unsigned number) { return std::uint64_t{1} << number; }
    constexpr explicit KindSet(std::uint64_t bits) : mBits(bits) {}

    std::uint64_t mBits = 0;
};

/// `only(Kind::Dot, TagKind::NoEvent)`
template <class... Kinds>
constexpr KindSet only(Kinds... kinds)
{
    return (KindSet(kinds) | ...);
}

inline constexpr KindSet anyKind = KindSet::all();
static_assert((anyKind | KindSet::higherDot() | KindSet::subsystemDot()).word() ==
                  (std::uint64_t{1} << KindSet::wordBits) - 1,
              "a summary that keeps the kinds beside other bits counts on their number");

/// The nodes that name a value.
inline constexpr KindSet valueUses =
    only(Kind::Reference, Kind::SubsystemReference, Kind::Dot, Kind::TransferFunction);

} // namespace mf::core
