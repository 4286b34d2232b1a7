/*
 * Builds the four domain identifiers on first use as function-local statics, so a static
 * initializer elsewhere can call these functions and get a finished one. The test for a tagged
 * equation compares against the same four.
 */
#include "mfxform/frame/DomainTags.hpp"

#include <algorithm>

namespace mf::core {

qvf::ZtId const& DomainTags::domainTagComplex()
{
    static qvf::ZtId const tag("DOMAIN_COMPLEX");
    return tag;
}

qvf::ZtId const& DomainTags::domainTagDelay()
{
    static qvf::ZtId const tag("DOMAIN_DELAY");
    return tag;
}

qvf::ZtId const& DomainTags::domainTagFrequencyRe()
{
    static qvf::ZtId const tag("DOMAIN_FREQUENCY_REAL");
    return tag;
}

qvf::ZtId const& DomainTags::domainTagFrequencyIm()
{
    static qvf::ZtId const tag("DOMAIN_FREQUENCY_IMAG");
    return tag;
}

bool has_domain_tag(Flags const& flags)
{
    // One match is enough, and an empty list gives false.
    return std::ranges::any_of(flags, [](qvf::ZtId flag) {
        return flag == DomainTags::domainTagComplex() || flag == DomainTags::domainTagDelay() ||
               flag == DomainTags::domainTagFrequencyRe() || flag == DomainTags::domainTagFrequencyIm();
    });
}

} // namespace mf::core
