/*
 * Builds an affine splitter from two functions over one look-up: one opens an Intermediate, the
 * other stores a piece of it in the factory.
 */
#include "mfxform/platform/system/SystemExtractor.hpp"

namespace mf::core {

ExtractAffineTerm system_extractor(ValueLookup values, ExpressionType types,
                                   ExtractAffineTerm::Test isCoefficient, ExtractAffineTerm::Test isTerm,
                                   SecondaryVariableFactory& factory)
{
    auto find = [values](ValuePath const& path) -> Expression const* {
        auto const* intermediate = values.findAs<Intermediate>(path);
        return intermediate ? &intermediate->expression() : nullptr;
    };
    // A piece inherits the origin of the Intermediate it was cut from, so `whole` must name an
    // Intermediate in `values`.
    auto park = [values, &factory](Expression const& piece, ValuePath const& whole) {
        return factory(Intermediate(piece, values.findAs<Intermediate>(whole)->origin()));
    };
    return {
        std::move(types), std::move(isCoefficient), std::move(isTerm), {std::move(find), std::move(park)}};
}

} // namespace mf::core
