#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"
#include "mfxform/platform/expr/Nodes.hpp"
#include "mfxform/platform/foundation/SequenceMap.hpp"

namespace mf::core {

/// A value (order 0) or one of its time derivatives.
class GeneralValuePathVar {
public:
    explicit GeneralValuePathVar(GeneralValuePath path, std::size_t order = 0) : mPath(path), mOrder(order) {}

    GeneralValuePath const& path() const { return mPath; }
    std::size_t order() const { return mOrder; }

    friend std::strong_ordering operator<=>(GeneralValuePathVar const&, GeneralValuePathVar const&) = default;
    friend std::size_t hash_value(GeneralValuePathVar const& v) { return qvf::hash_of(v.mPath, v.mOrder); }

private:
    GeneralValuePath mPath;
    std::size_t mOrder;
};

/// What one differentiates by: `Var(Time())`, `Var(path)`, or `Var(path, 1)` for a value's Dot.
class Var {
public:
    explicit Var(Time const&) {}
    Var(GeneralValuePathVar variable) : mVariable(variable) {}
    explicit Var(GeneralValuePath path, std::size_t order = 0) : Var(GeneralValuePathVar(path, order)) {}

    bool isTime() const { return !mVariable; }

    /// These two throw qvf::BadGet for the time.
    GeneralValuePath const& path() const { return variable().path(); }
    std::size_t order() const { return variable().order(); }

    friend std::strong_ordering operator<=>(Var const&, Var const&) = default;
    friend std::size_t hash_value(Var const& var) { return qvf::Hash{}(var.mVariable); }

private:
    GeneralValuePathVar const& variable() const;

    std::optional<GeneralValuePathVar> mVariable;
};

using Vars = std::vector<Var>;
using VarSet = qvf::SequenceSet<Var>;

/// The expression that denotes a variable: Time, a plain reference for order 0, else a Dot.
Expression id(Var const& var);

Type type_of(Var const& var, ExpressionType const& types);

/// The variable that a node denotes; nothing unless it is Time, a reference or a Dot.
std::optional<Var> as_var(Expression const& e);

} // namespace mf::core
