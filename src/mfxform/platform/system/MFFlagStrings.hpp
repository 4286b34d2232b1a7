#pragma once

#include "mfxform/platform/expr/Assert.hpp"

#include <cstdint>
#include <optional>

namespace mf::core {

class Continuous;
class Value;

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

/// Which of the flags above a list holds, a bit for each. A variable and its value keep one beside
/// them, so that testing such a flag reads nothing behind them.
class KnownFlagSet {
public:
    KnownFlagSet() = default;
    explicit KnownFlagSet(Flags const& flags);

    /// Whether the list holds the flag; nothing for a flag that has no bit.
    std::optional<bool> has(qvf::ZtId flag) const;

    friend bool operator==(KnownFlagSet, KnownFlagSet) = default;

private:
    std::uint16_t mBits = 0;
};

bool hasFlag(Flags const& flags, qvf::ZtId flag);

/// Whether the variable has the flag.
bool hasFlag(Continuous const& variable, qvf::ZtId flag);

/// Whether the value is a Continuous with the flag.
bool hasFlag(Value const& value, qvf::ZtId flag);

/// The assert with the flag behind those that it has.
Assert add_flag(Assert const& check, qvf::ZtId flag);

} // namespace mf::core
