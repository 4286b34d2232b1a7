#pragma once

#include "mfxform/platform/expr/Expression.hpp"

namespace lang::core {

enum class AssertType : std::uint8_t { Error = 0, Warning = 1 };

} // namespace lang::core

namespace mf::core {

using lang::core::AssertType;

/// A condition that must hold during simulation, and what to tell the modeller when it does not.
class Assert {
public:
    Assert(Expression pred, AssertType type, qvf::MessageId id, qvf::ustring msg, Flags flags = {});

    /// An error assert with the ID and the text of a catalogue message.
    Assert(Expression pred, qvf::Message const& message);

    Expression const& pred() const { return mPred; }
    AssertType type() const { return mType; }
    qvf::MessageId const& id() const { return mWords->id; }
    qvf::ustring const& msg() const { return mWords->msg; }
    Flags const& flags() const { return mFlags; }
    bool contains(KindSet kinds) const { return mPred.contains(kinds); }

    Assert withPred(Expression pred) const;
    Assert withFlags(Flags flags) const;

    /// By predicate, type, ID, text and flags.
    friend std::weak_ordering operator<=>(Assert const& a, Assert const& b);
    friend bool operator==(Assert const& a, Assert const& b)
    {
        return a.mPred == b.mPred && std::is_eq(a <=> b);
    }
    friend std::size_t hash_value(Assert const& a) { return qvf::hash_of(a.mPred, a.mType, a.id().name); }

private:
    struct Words {
        qvf::MessageId id;
        qvf::ustring msg;
    };

    Expression mPred;
    AssertType mType;
    std::shared_ptr<Words const> mWords;
    Flags mFlags;
};

} // namespace mf::core
