/*
 * Solves a small system by Newton steps with a matrix of slopes that is computed once. Residuals
 * are flattened into a list of scalars, and each element of a Continuous value is one unknown;
 * other values keep what the starting point gave them.
 */
#include "support/AlgebraicSolution.hpp"

#include "mfxform/platform/math/SparseMatrix.hpp"

namespace support {
namespace {

using math::core::SparseMatrix;
using Unknowns = std::vector<std::pair<Expression, std::size_t>>;

std::vector<double> residuals(Point const& at)
{
    std::vector<double> scalars;
    for (Equation const& equation : at.system().equations()) {
        Constant const residual = at(equation.expression());
        for (std::size_t i = 0; i < residual.numElements(); ++i)
            scalars.push_back(residual.real(i));
    }
    return scalars;
}

/// A step of 1 makes the difference quotients of linear equations as exact as they can be.
SparseMatrix jacobian(Point const& at, Unknowns const& unknowns)
{
    std::vector<double> const here = residuals(at);
    std::vector<double> slopes;
    // Each unknown is moved alone from the same starting point, so the slopes are collected column
    // by column.
    for (auto const& [variable, element] : unknowns) {
        std::vector<double> const there = residuals(at.moved(variable, element, 1));
        for (std::size_t i = 0; i < here.size(); ++i)
            slopes.push_back(there[i] - here[i]);
    }
    return SparseMatrix::fromDense(here.size(), unknowns.size(), slopes);
}

} // namespace

Point algebraic_solution(System const& system)
{
    Point at(system, 1);
    Unknowns unknowns;
    for (auto const& [path, value] : system.values())
        for (std::size_t i = 0; value.is<Continuous>() && i < at.typeOf(path).numElements(); ++i)
            unknowns.emplace_back(path, i);

    SparseMatrix const slopes = jacobian(at, unknowns);
    // Later rounds settle what depends on other unknowns nonlinearly. For y - 2 and x - y*y, the
    // first makes y equal to 2 and the second then corrects x to 4.
    for (int round = 0; round < 3; ++round) {
        auto const step = slopes.solve(SparseMatrix::fromDense(slopes.m(), 1, residuals(at)));
        if (!step)
            throw std::runtime_error("the system is not square and regular");
        for (auto const [unknown, length] : step->column(0))
            at = at.moved(unknowns[unknown].first, unknowns[unknown].second, -length);
    }
    // The negated comparison also rejects a NaN residual, which `>=` would let through.
    for (double const residual : residuals(at))
        if (!(std::abs(residual) < 1e-9))
            throw std::runtime_error("the system is not linear");
    return at;
}

} // namespace support
