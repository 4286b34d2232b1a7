#include "mfxform/platform/expr/Protect.hpp"

#include "mfxform/platform/expr/Traversal.hpp"

namespace mf::core {

struct Protect::State : std::enable_shared_from_this<State> {
    explicit State(IdProtect idProtect) : hook(std::move(idProtect)) {}

    Expression answer(Expression const& reference)
    {
        Protect self;
        self.mState = shared_from_this();
        Expression const result = answers(reference.path(), [&] { return hook(reference.path(), self); });
        return result == reference ? reference : result;
    }

    IdProtect hook;
    DefinitionMemo<Expression> answers;
    Rewriter rewriter{Kind::Reference, [this](Expression const& e, Rewriter&) { return answer(e); }};
};

void Protect::idProtect(IdProtect hook)
{
    mState = hook ? std::make_shared<State>(std::move(hook)) : nullptr;
}

Expression Protect::operator()(Expression const& e) const
{
    return mState ? mState->rewriter(e) : e;
}

} // namespace mf::core
