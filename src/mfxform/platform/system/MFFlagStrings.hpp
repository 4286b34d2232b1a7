#pragma once

#include "mfxform/platform/expr/Assert.hpp"

namespace mf::core {

/// The flags that transforms read or set.
struct MFFlagStrings {
    /// An assert that is checked at the start only.
    static qvf::ZtId initialFlag();

    /// The variables and the equation that stand for a windowed integral.
    static qvf::ZtId integFlag();

    /// A variable of a class that the systems which instantiate it may refer to.
    static qvf::ZtId interfaceFlag();

    /// A variable or an equation that stays in the time domain.
    static qvf::ZtId timeFlag();

    /// A variable at the receiving end of a physical signal.
    static qvf::ZtId psinputFlag();

    /// A variable at the sending end of a physical signal.
    static qvf::ZtId psoutputFlag();

    /// An equation that connects physical signals.
    static qvf::ZtId signalFlag();

    /// An equation that balances the flows at a node.
    static qvf::ZtId nodalFlag();

    /// An equation that equates the potentials at a node.
    static qvf::ZtId kvlFlag();
};

bool hasFlag(Flags const& flags, qvf::ZtId flag);

/// The assert with the flag behind those that it has.
Assert add_flag(Assert const& check, qvf::ZtId flag);

} // namespace mf::core
