#pragma once

#include "mfxform/platform/expr/Expression.hpp"

#include <functional>

namespace mf::core {

/// Replaces each plain reference by the answer of a hook, and changes nothing else: not the value
/// of a Dot or a TransferFunction, and no subsystem reference.
///
/// The hook is asked once per path. It is handed this rewriter, to apply to the value's definition;
/// its answer is not rewritten again. Copies share their memo until one is given another hook.
class Protect {
public:
    using IdProtect = std::function<Expression(ValuePath const&, Protect const&)>;

    /// Leaves every reference as it is.
    Protect() = default;

    void idProtect(IdProtect hook);

    /// Throws CyclicDefinition if the answer for a path needs itself.
    Expression operator()(Expression const& e) const;

private:
    struct State;

    std::shared_ptr<State> mState;
};

} // namespace mf::core
