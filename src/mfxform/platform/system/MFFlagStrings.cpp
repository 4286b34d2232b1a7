/*
 * Holds the ids of nine flags in one static object and answers whether a list, a variable or a
 * value has a flag. Where a `KnownFlagSet` is at hand, its bit answers for these nine; for other
 * flags the list itself is searched.
 */
#include "mfxform/platform/system/MFFlagStrings.hpp"

#include "mfxform/platform/system/Value.hpp"

#include <algorithm>

namespace mf::core {
namespace {

struct KnownFlags {
    qvf::ZtId initial{"initial"};
    qvf::ZtId integ{"integ"};
    qvf::ZtId interface {
        "interface"
    };
    qvf::ZtId time{"time"};
    qvf::ZtId psinput{"psinput"};
    qvf::ZtId psoutput{"psoutput"};
    qvf::ZtId signal{"signal"};
    qvf::ZtId nodal{"nodal"};
    qvf::ZtId kvl{"kvl"};
};

KnownFlags const& known()
{
    static KnownFlags const flags;
    return flags;
}

/// The flag's bit in a KnownFlagSet, or -1.
int bit_of(qvf::ZtId flag)
{
    KnownFlags const& k = known();
    // The place in this array is the bit number, from 0 for `initial` to 8 for `kvl`, which fits
    // the 16 bits of the set.
    qvf::ZtId const* const ids[] = {&k.initial,  &k.integ,  &k.interface, &k.time, &k.psinput,
                                    &k.psoutput, &k.signal, &k.nodal,     &k.kvl};
    for (int bit = 0; bit < static_cast<int>(std::size(ids)); ++bit)
        if (*ids[bit] == flag)
            return bit;
    return -1;
}

} // namespace

qvf::ZtId MFFlagStrings::initialFlag()
{
    return known().initial;
}

qvf::ZtId MFFlagStrings::integFlag()
{
    return known().integ;
}

qvf::ZtId MFFlagStrings::interfaceFlag()
{
    return known().interface;
}

qvf::ZtId MFFlagStrings::timeFlag()
{
    return known().time;
}

qvf::ZtId MFFlagStrings::psinputFlag()
{
    return known().psinput;
}

qvf::ZtId MFFlagStrings::psoutputFlag()
{
    return known().psoutput;
}

qvf::ZtId MFFlagStrings::signalFlag()
{
    return known().signal;
}

qvf::ZtId MFFlagStrings::nodalFlag()
{
    return known().nodal;
}

qvf::ZtId MFFlagStrings::kvlFlag()
{
    return known().kvl;
}

KnownFlagSet::KnownFlagSet(Flags const& flags)
{
    // Flags without a bit are skipped. A list of `initial` and `time` sets bits 0 and 3, so
    // `mBits` is 1 + 8 = 9.
    for (qvf::ZtId const flag : flags)
        if (int const bit = bit_of(flag); bit >= 0)
            mBits = static_cast<std::uint16_t>(mBits | 1U << bit);
}

std::optional<bool> KnownFlagSet::has(qvf::ZtId flag) const
{
    int const bit = bit_of(flag);
    if (bit < 0)
        return std::nullopt;
    // For `time` in a set of 9, 9 >> 3 is 1, so the answer is true; for `integ`, 9 >> 1 is 4,
    // whose lowest bit is 0.
    return (mBits >> bit & 1U) != 0;
}

bool hasFlag(Flags const& flags, qvf::ZtId flag)
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool hasFlag(Continuous const& variable, qvf::ZtId flag)
{
    // Tests whether there is an answer, not whether it is true: a known false returns here without
    // a search.
    if (std::optional<bool> const known = variable.knownFlags().has(flag))
        return *known;
    return hasFlag(variable.flags(), flag);
}

bool hasFlag(Value const& value, qvf::ZtId flag)
{
    if (!value.is<Continuous>())
        return false;
    if (std::optional<bool> const known = value.knownFlags().has(flag))
        return *known;
    return hasFlag(value.get<Continuous>().flags(), flag);
}

Assert add_flag(Assert const& check, qvf::ZtId flag)
{
    Flags flags = check.flags();
    flags.push_back(flag);
    return check.withFlags(std::move(flags));
}

} // namespace mf::core
