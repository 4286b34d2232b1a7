#include "mfxform/values/ConsolodateValues.hpp"

#include "mfxform/frame/Redirection.hpp"
#include "mfxform/frame/SystemMappers.hpp"
#include "mfxform/platform/expr/Tags.hpp"

namespace mf::core {
namespace {

/// The values that have survived so far, by what they stand for.
class Survivors {
public:
    ValueMap const& values() const { return mValues; }

    /// The earlier value that this one repeats; if there is none, it becomes a survivor itself.
    std::optional<ValuePath> admit(ValuePath const& path, Value const& value)
    {
        if (std::optional<Expression> const meaning = meaningOf(value)) {
            if (ValuePath const* alias = meaning->asPath())
                if (Value const* earlier = mValues.find(*alias); earlier && earlier->id() == value.id())
                    return *alias;
            if (auto const [first, isNew] = mByMeaning.try_emplace({value.id(), *meaning}, path); !isNew)
                return first->second;
        }
        mValues.insert(path, value);
        return std::nullopt;
    }

private:
    /// Nothing for a value that never merges.
    std::optional<Expression> meaningOf(Value const& value)
    {
        if (auto const* constant = value.getIf<ConstantValue>())
            return constant->value();
        if (!value.is<DerivedParameter, Mode, Intermediate>() ||
            value.definition()->contains(Kind::Assertion))
            return std::nullopt;
        return mUntag(*value.definition());
    }

    ValueMap mValues;
    HashMap<std::pair<ValueKind, Expression>, ValuePath> mByMeaning;
    Rewriter mUntag{TagKind::Origin, drop_tag};
};

} // namespace

System ConsolodateValues::operator()(System const& system) const
{
    Survivors survivors;
    Redirection rename(valueUses);
    for (auto const& [path, value] : system.values())
        if (auto const survivor = survivors.admit(path, mapValue(value, rename)))
            rename.add(path, *survivor);
    return mapSystem(system.withValues(survivors.values()), rename);
}

} // namespace mf::core
