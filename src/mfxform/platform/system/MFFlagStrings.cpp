#include "mfxform/platform/system/MFFlagStrings.hpp"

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

bool hasFlag(Flags const& flags, qvf::ZtId flag)
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

Assert add_flag(Assert const& check, qvf::ZtId flag)
{
    Flags flags = check.flags();
    flags.push_back(flag);
    return check.withFlags(std::move(flags));
}

} // namespace mf::core
