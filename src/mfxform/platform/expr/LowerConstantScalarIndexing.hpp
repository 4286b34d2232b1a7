#pragma once

#include "mfxform/platform/expr/ExpressionType.hpp"

namespace mf::core {

/// The ScalarIndex of one element of a value, by its linear position.
Expression make_scalar_index(ValuePath const& path, std::size_t position);
Expression make_subsystem_scalar_index(SubsystemValuePath const& path, std::size_t position);

/// Replaces each ScalarIndex with literal indices by an expression for that element alone.
///
/// The index moves down through element-wise operators, conditionals, tags, conversions, Edge, Last,
/// the array constructors and other indexings by literals; an element of a matrix product becomes its
/// sum of products. Element 0 of a scalar, or of ToArray of one, is that scalar. At a reference to
/// an array a hook gives the element: it may use this object again, and its answer is not lowered
/// further. Everything else keeps its index, as does an index that is out of range or no literal.
///
/// Keep one for a whole system. Copies share their memo until one of them is given other types or
/// another hook.
class LowerConstantScalarIndexing {
public:
    using ElementFcn = std::function<Expression(ValuePath const&, std::size_t position)>;
    using SubsystemElementFcn = std::function<Expression(SubsystemValuePath const&, std::size_t position)>;

    explicit LowerConstantScalarIndexing(ExpressionType types = {}, ElementFcn element = make_scalar_index);

    ExpressionType const& expressionType() const;
    void expressionType(ExpressionType types);

    /// At first `make_scalar_index` and `make_subsystem_scalar_index`.
    void elementFcn(ElementFcn hook);
    void subsystemElementFcn(SubsystemElementFcn hook);

    Expression operator()(Expression const& e) const;

private:
    struct Settings;
    class State;

    Settings& changeSettings();

    std::shared_ptr<State> mState;
};

} // namespace mf::core
