/*
 * Makes sparse matrices from written rows, from random draws or from the equations of a circuit,
 * and prints, measures and permutes them. The builders collect their entries first and hand them
 * to SparseMatrix at the end. Random choices come from the caller's generator or from one with a
 * fixed seed, so a run can be repeated.
 */
#include "support/Matrices.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>

using math::core::SparseMatrix;

void math::core::PrintTo(SparseMatrix const& matrix, std::ostream* out)
{
    *out << matrix.m() << " x " << matrix.n();
    for (auto const& [row, column, value] : matrix.elements())
        *out << " (" << row << ", " << column << ") = " << value << ";";
}

namespace support {

SparseMatrix sparse_matrix(std::vector<std::vector<double>> const& rows)
{
    std::vector<double> values;
    for (auto const& row : rows)
        values.insert(values.end(), row.begin(), row.end());
    // The values lie row by row, so they are read as columns of the transposed shape: two rows of
    // three are read as 3 x 2 and turned into 2 x 3. There must be a first row, and the others
    // must be as long.
    return SparseMatrix::fromDense(rows.front().size(), rows.size(), values).transpose();
}

SparseMatrix random_matrix(std::mt19937& random, std::size_t rows, std::size_t columns, double density,
                           std::vector<double> const& values)
{
    std::vector<SparseMatrix::Element> elements;
    // A position that is kept takes a further draw for its value, so the result depends on the
    // order of these loops. The remainder needs a `values` that is not empty.
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j)
            if (std::bernoulli_distribution{density}(random))
                elements.push_back({i, j, values[random() % values.size()]});
    return {rows, columns, elements};
}

double largest(SparseMatrix const& matrix)
{
    double result = 0.0;
    // Once the result is NaN it stays so, because no magnitude compares greater than NaN. Without
    // entries the result is 0.
    for (double const value : matrix.values())
        if (std::isnan(value) || std::abs(value) > result)
            result = std::abs(value);
    return result;
}

// Rows and columns are numbered as they are needed, after the `sections` of each that are
// reserved. A section has 12 columns: two voltages and five for each of its two parts. It has 12
// rows: the reserved one, three for each part, the resistor's law and four connections.
SparseMatrix ladder_matrix(std::size_t sections, double resistance)
{
    using Terms = std::vector<std::pair<std::size_t, double>>;
    struct TwoPin {
        std::size_t voltage, current, potentialP, currentP, potentialN, currentN;
    };

    std::vector<SparseMatrix::Element> elements;
    std::size_t rows = sections;
    std::size_t columns = sections;
    auto const equation = [&](Terms const& terms) {
        for (auto const& [column, value] : terms)
            elements.push_back({rows, column, value});
        ++rows;
    };
    auto const twoPin = [&](std::size_t voltage) {
        // Braces evaluate from left to right, so the new columns follow the order of the fields.
        TwoPin const part{voltage, columns++, columns++, columns++, columns++, columns++};
        equation({{part.voltage, 1}, {part.potentialP, -1}, {part.potentialN, 1}});
        equation({{part.current, 1}, {part.currentP, -1}});
        equation({{part.currentP, 1}, {part.currentN, 1}});
        return part;
    };

    std::size_t const groundPotential = columns++;
    std::size_t const groundCurrent = columns++;
    std::size_t const sourcePotential = columns++;
    std::size_t const sourceCurrent = columns++;
    std::size_t const returnPotential = columns++;
    std::size_t const returnCurrent = columns++;
    equation({{groundPotential, 1}});
    equation({{sourcePotential, 1}, {returnPotential, -1}});
    equation({{sourceCurrent, 1}, {returnCurrent, 1}});
    equation({{returnPotential, 1}, {groundPotential, -1}});

    Terms toGround{{groundCurrent, 1}, {returnCurrent, 1}};
    Terms intoNode{{sourceCurrent, 1}};
    std::size_t node = sourcePotential;
    for (std::size_t k = 0; k < sections; ++k) {
        TwoPin const resistor = twoPin(columns++);
        equation({{resistor.voltage, 1}, {resistor.current, -resistance}});
        TwoPin const capacitor = twoPin(k);
        // This goes straight into the reserved row k, as equation() would open a new row.
        elements.push_back({k, capacitor.current, -1});

        equation({{resistor.potentialP, 1}, {node, -1}});
        intoNode.push_back({resistor.currentP, 1});
        equation(intoNode);
        node = resistor.potentialN;
        // The current sum of the new node stays open until the next section adds its resistor; the
        // last one is written after the loop.
        intoNode = {{resistor.currentN, 1}, {capacitor.currentP, 1}};
        equation({{capacitor.potentialP, 1}, {node, -1}});
        equation({{capacitor.potentialN, 1}, {groundPotential, -1}});
        toGround.push_back({capacitor.currentN, 1});
    }
    equation(intoNode);
    equation(toGround);
    return {rows, columns, elements};
}

SparseMatrix shuffled(SparseMatrix const& matrix, std::size_t fixed)
{
    std::mt19937 random{1};
    auto const order = [&](std::size_t size) {
        std::vector<std::size_t> result(size);
        std::iota(result.begin(), result.end(), 0);
        // The first `fixed` indices keep their places, so `fixed` must not exceed either
        // dimension.
        std::shuffle(result.begin() + fixed, result.end(), random);
        return result;
    };
    auto const rows = order(matrix.m());
    return matrix.subsref(rows, order(matrix.n()));
}

} // namespace support
