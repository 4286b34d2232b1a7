/*
 * Builds new constants by working out, for each position of the result, which element it comes
 * from or what value it has. The indexing functions and repmat all go through gather, and the
 * three ways to index differ only in the shape they ask for. Range checks sit in checked_position
 * alone, so index_error reports exactly those indices that would otherwise read as NaN or zero.
 * Storage is column-major throughout, which is why the position arithmetic peels off the first
 * dimension first.
 */
#include "mfxform/platform/lang/detail/ArithmeticElements.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lang::core::arithmetic {
namespace {

/// The constant whose element `i` is the element of `source` at `position(i)`.
Constant gather(Constant const& source, ArraySize const* size, std::invocable<std::size_t> auto position)
{
    return with_element_type(source.base(), [&]<class T>(T) {
        Elements<T> const elements(source);
        return generate(size, [&](std::size_t i) {
            std::size_t const from = position(i);
            // For a type without NaN, quiet_NaN() returns T(), so an integer reads 0 and a logical
            // false.
            return from == nowhere ? std::numeric_limits<T>::quiet_NaN() : elements[from];
        });
    });
}

/// Gathers all combinations of the indices, the first index running fastest.
Constant gather_combinations(Constant const& base, Operands indices, ArraySize const* size)
{
    // With fewer indices than dimensions the last extent is a product: one index into a 2x3 array
    // sees the single extent 6.
    std::vector<std::size_t> const extents = base.size().extentsFor(indices.size());
    return gather(base, size, [&](std::size_t i) { return source_position(i, indices, extents); });
}

/// The element type of values that stand side by side.
type::Id common_base(Operands parts)
{
    type::Id result = parts[0].base();
    // Equal types stay as they are. In a mixture Real wins, and any other mixture, such as Index
    // with Logical, becomes Int32.
    for (Constant const& part : parts)
        if (part.base() != result)
            result =
                result == type::Id::Real || part.base() == type::Id::Real ? type::Id::Real : type::Id::Int32;
    return result;
}

ArraySize concatenated_size(Operands parts, std::size_t dimension)
{
    ArraySize const& first = parts[0].size();
    // Asking for at least `dimension + 1` extents makes room to join along a dimension past the
    // first part's rank, where its extent is 1.
    std::vector<std::size_t> extents = first.extentsFor(std::max(first.size(), dimension + 1));
    extents[dimension] = 0;
    for (Constant const& part : parts) {
        ArraySize const& size = part.size();
        for (std::size_t d = 0; d < std::max(first.size(), size.size()); ++d)
            if (d != dimension && size[d] != first[d])
                throw_size_conflict(first, size);
        extents[dimension] += size[dimension];
    }
    return ArraySize(extents);
}

} // namespace

Constant select(Constant const& condition, Constant const& whereTrue, Constant const& whereFalse)
{
    Constant const operands[] = {condition, whereTrue, whereFalse};
    // Only the two branches decide the element type; the condition still takes part in the shape.
    return with_element_type(common_base(Operands(operands).subspan(1)), [&]<class T>(T) {
        Elements<bool> const holds(condition);
        Elements<T> const a(whereTrue);
        Elements<T> const b(whereFalse);
        return generate(broadcast_size(operands), [&](std::size_t i) { return holds[i] ? a[i] : b[i]; });
    });
}

Constant colon(std::uint64_t first, std::int64_t step, std::size_t count)
{
    // Unsigned arithmetic wraps, so a negative step counts down: first 5, step -2 and count 3 give
    // 5, 3, 1.
    return Array<std::uint64_t>({count, 1},
                                [&](std::size_t i) { return first + static_cast<std::uint64_t>(step) * i; });
}

Constant eye(ArraySize const& size)
{
    // `i % m` is the row and `i / m % n` the column within the page. In a 2x3 array position 3 is
    // row 1, column 1, and so holds a one.
    return Array<double>(size,
                         [&](std::size_t i) { return i % size.m() == i / size.m() % size.n() ? 1.0 : 0.0; });
}

Constant concatenate(Operands parts, std::size_t dimension)
{
    if (parts.empty())
        throw InvalidExpressions1();
    ArraySize const size = concatenated_size(parts, dimension);

    // In memory the result is a sequence of slabs, each made of one run of every part in turn.
    std::size_t const slabs = size.numElements() == 0 ? 0 : size.extentsFor(dimension + 2).back();
    return with_element_type(common_base(parts), [&]<class T>(T) -> Constant {
        std::vector<Elements<T>> const elements(parts.begin(), parts.end());
        std::vector<T> joined;
        joined.reserve(size.numElements());
        // Stacking 2x3 on 1x3 gives 3 slabs with runs of 2 and 1, so each result column takes two
        // elements of the first part and then one of the second. An empty result has no slabs, and
        // the division by `slabs` is then never reached.
        for (std::size_t slab = 0; slab < slabs; ++slab)
            for (std::size_t k = 0; k < parts.size(); ++k)
                for (std::size_t i = 0, run = parts[k].numElements() / slabs; i < run; ++i)
                    joined.push_back(elements[k][slab * run + i]);
        return Array<T>(size, joined);
    });
}

Constant repmat(Constant const& tile, ArraySize const& counts)
{
    ArraySize const& tileSize = tile.size();
    std::vector<std::size_t> extents(std::max(tileSize.size(), counts.size()));
    for (std::size_t d = 0; d < extents.size(); ++d)
        extents[d] = ArraySize{tileSize[d], counts[d]}.numElements(); // a product that refuses to overflow
    ArraySize const size = ArraySize::keepingRank(extents);

    return gather(tile, &size, [&](std::size_t rest) {
        std::size_t position = 0;
        std::size_t stride = 1;
        for (std::size_t d = 0; d < extents.size(); ++d) {
            // The result's extent is a multiple of the tile's, so the remainder by the tile's
            // extent is right even before `rest` is reduced to this dimension. With a 2x1 tile and
            // counts 2x3 the result is 4x3, and position 7 reads 7 % 2 = 1.
            position += rest % tileSize[d] * stride;
            stride *= tileSize[d];
            rest /= extents[d];
        }
        return position;
    });
}

std::size_t checked_position(double index, std::size_t extent)
{
    // NaN fails the first comparison. The range must be known before the cast, because converting
    // a double that does not fit is undefined.
    bool const valid = index >= 0 && index < static_cast<double>(extent) && index == std::floor(index);
    return valid ? static_cast<std::size_t>(index) : nowhere;
}

std::size_t source_position(std::size_t i, Operands indices, std::span<std::size_t const> extents)
{
    std::size_t position = 0;
    std::size_t stride = 1;
    // Splits `i` into one digit per index, with the element counts as radices. For extents 4x5,
    // indices {0, 2} and {1, 3, 4} and i = 3, the digits are 1 and 1, which select 2 and 3, so the
    // position is 2 + 3 * 4 = 14.
    for (std::size_t d = 0; d < indices.size(); ++d) {
        std::size_t const count = indices[d].numElements();
        std::size_t const along = checked_position(indices[d].real(i % count), extents[d]);
        if (along == nowhere)
            return nowhere;
        position += along * stride;
        stride *= extents[d];
        i /= count;
    }
    return position;
}

Constant scalar_index(Constant const& base, Operands indices)
{
    if (indices.empty())
        throw InvalidExpressions1();
    for (Constant const& index : indices)
        require_element_count(index.size(), 1);
    // The null size asks for a scalar instead of a 1x1 array.
    return gather_combinations(base, indices, nullptr);
}

Constant array_index(Constant const& base, Operands indices)
{
    if (indices.empty())
        throw InvalidExpressions1();
    std::vector<std::size_t> counts;
    for (Constant const& index : indices)
        counts.push_back(index.numElements());
    ArraySize const size(counts);
    return gather_combinations(base, indices, &size);
}

Constant block_index(Constant const& base, Constant const& positions)
{
    // A single index sees all dimensions as one extent, which makes its values linear positions.
    return gather_combinations(base, {&positions, 1}, &positions.size());
}

std::optional<qvf::Message> index_error(ArraySize const& size, Operands indices)
{
    std::vector<std::size_t> const extents = size.extentsFor(indices.size());
    // Goes index by index, so a bad element of an earlier index is reported before one of a later
    // index.
    for (std::size_t d = 0; d < indices.size(); ++d)
        for (std::size_t i = 0; i < indices[d].numElements(); ++i)
            if (checked_position(indices[d].real(i), extents[d]) == nowhere)
                return qvf::platform_message("IndexOutOfRange",
                                             {to_string(indices[d].element(i)), std::to_string(extents[d])});
    return std::nullopt;
}

} // namespace lang::core::arithmetic
