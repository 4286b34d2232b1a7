#pragma once

#include "mfxform/platform/expr/Assert.hpp"
#include "mfxform/platform/expr/ExpressionType.hpp"

namespace mf::core {

class Rewriter;

/// Removes every Assertion node and appends its asserts to a list, which must outlive all copies.
///
/// Inner nodes come first, then from left to right; a node gives its asserts once per call, in their
/// order. An assert in a branch of a conditional becomes `!condition || predicate`, and keeps its top
/// origin and its origin stack. What it takes from under a NoImplicitAsserts tag gets such a tag of its
/// own. It follows no reference and enters no function body.
class LowerAssertion {
public:
    /// A branch of an ArrayConditional counts if any element takes it. Given types, which must know
    /// all that the conditions use, a predicate of the condition's size is guarded element by element.
    explicit LowerAssertion(Vector<Assert>& asserts, std::optional<ExpressionType> types = {});

    Expression operator()(Expression const& e) const;
    static KindSet handled() { return Kind::Assertion; }

private:
    Vector<Assert>* mAsserts;
    std::optional<ExpressionType> mTypes;
    std::shared_ptr<Rewriter> mRemove;
};

/// The assert with one scalar predicate, "all elements hold", under the tags that stood at its top.
/// A scalar assert stays as it is.
Assert scalarize_assert(Assert const& check, ExpressionType const& types);
Vector<Assert> scalarize_assert(Vector<Assert> const& asserts, ExpressionType const& types);

} // namespace mf::core
