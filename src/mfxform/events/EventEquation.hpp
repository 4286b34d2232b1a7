#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/system/SecondaryVariableFactory.hpp"

namespace mf::core {

struct EventAssignment {
    ValuePath targetPath;
    OptionalOrigin targetOrigin;
    Expression updateExpression;
};

/// Reads an event equation, which has the form `target - Last(value)`. A Last inside the value becomes a
/// new cache.
///
/// A target that is not a whole variable, an instant inside the value and a difference of types throw a
/// qvf::MessageException; an equation of another form throws one of the two exceptions below.
class EventEquation {
public:
    struct TopOperatorIsNotMinus : qvf::Cloneable<TopOperatorIsNotMinus, qvf::InternalException> {
        TopOperatorIsNotMinus() : Cloneable("TopOperatorIsNotMinus", "an event equation must be a difference")
        {
        }
    };

    struct NeedLastProtection : qvf::Cloneable<NeedLastProtection, qvf::InternalException> {
        NeedLastProtection()
            : Cloneable("NeedLastProtection", "the value that an event assigns must stand under Last")
        {
        }
    };

    EventEquation(ExpressionType types, SecondaryVariableFactory& cacheFactory, Notes notes)
        : mTypes(std::move(types)), mCacheFactory(cacheFactory), mNotes(std::move(notes))
    {
    }

    EventAssignment assignment(Expression const& equation);

private:
    Expression withoutLast(Expression const& value);
    [[noreturn]] void refuse(std::string_view id, OptionalOrigin const& place) const;

    ExpressionType mTypes;
    SecondaryVariableFactory& mCacheFactory;
    Notes mNotes;
};

} // namespace mf::core
