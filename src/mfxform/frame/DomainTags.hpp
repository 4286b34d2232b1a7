#pragma once

#include "mfxform/platform/expr/Language.hpp"

namespace mf::core {

/// The flags with which RFTransform marks the domain of the equations that it makes.
struct DomainTags {
    static qvf::ZtId const& domainTagComplex();
    static qvf::ZtId const& domainTagDelay();
    static qvf::ZtId const& domainTagFrequencyRe();
    static qvf::ZtId const& domainTagFrequencyIm();
};

/// Whether one of the four is among the flags. The eliminations leave such an equation alone.
bool has_domain_tag(Flags const& flags);

} // namespace mf::core
