#pragma once

#include "mfxform/platform/expr/Kind.hpp"
#include "mfxform/platform/expr/Language.hpp"
#include "mfxform/platform/expr/Origin.hpp"
#include "mfxform/platform/expr/Variability.hpp"

namespace mf::core {

/// The conditions under this tag make no zero crossings.
struct NoEvent {
    friend std::strong_ordering operator<=>(NoEvent, NoEvent) = default;
};

/// The origins of several things that were merged into one. Never empty.
using OriginStack = Vector<Origin>;

/// The highest variability that the expression may have.
class RequireVariability {
public:
    explicit RequireVariability(Variability variability) : mVariability(variability) {}

    Variability variability() const { return mVariability; }

    friend std::strong_ordering operator<=>(RequireVariability, RequireVariability) = default;

private:
    Variability mVariability;
};

/// The condition of an event: it fires when it becomes true, or holds at the initial event.
struct EventPredicateMark {
    friend std::strong_ordering operator<=>(EventPredicateMark, EventPredicateMark) = default;
};

/// The variables under this tag pass between the frequency domain and the time domain.
struct FrequencyTimeInterface {
    friend std::strong_ordering operator<=>(FrequencyTimeInterface, FrequencyTimeInterface) = default;
};

/// Tells the simulator why an expression carries no domain checks.
enum class FpType : std::uint8_t {
    Exempt = 0,         ///< it is meant to go unchecked
    CopiedOriginal = 1, ///< it is the original of an intermediate that an exempt expression uses
};

/// The operators under this tag get no domain checks.
class NoImplicitAsserts {
public:
    explicit NoImplicitAsserts(FpType fpType = {}) : mFpType(fpType) {}

    FpType fpType() const { return mFpType; }

    friend std::strong_ordering operator<=>(NoImplicitAsserts, NoImplicitAsserts) = default;

private:
    FpType mFpType;
};

class TagData {
public:
    TagData(NoEvent mark) : mData(mark) {}
    TagData(Origin origin) : mData(origin) {}
    TagData(OriginStack stack);
    TagData(RequireVariability requirement) : mData(requirement) {}
    TagData(EventPredicateMark mark) : mData(mark) {}
    TagData(FrequencyTimeInterface mark) : mData(mark) {}
    TagData(NoImplicitAsserts mark) : mData(mark) {}

    TagKind id() const { return static_cast<TagKind>(mData.index()); }
    bool isOrigin() const { return id() == TagKind::Origin; }

    /// Throws qvf::BadGet for another kind of tag.
    template <class T>
    T const& get() const
    {
        if (T const* data = std::get_if<T>(&mData))
            return *data;
        throw qvf::BadGet("another kind of tag");
    }

    friend std::weak_ordering operator<=>(TagData const& a, TagData const& b);
    friend bool operator==(TagData const& a, TagData const& b) { return std::is_eq(a <=> b); }
    friend std::size_t hash_value(TagData const& data);

private:
    std::variant<NoEvent, Origin, OriginStack, RequireVariability, EventPredicateMark, FrequencyTimeInterface,
                 NoImplicitAsserts>
        mData;
};

} // namespace mf::core
