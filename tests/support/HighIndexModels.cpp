/*
 * Builds differential-algebraic models in which an algebraic equation lacks the unknown that it
 * has to determine, so that it must be differentiated to find that unknown. Each function fills a
 * fresh Model with variables and with residuals that are zero at a solution.
 */
#include "support/HighIndexModels.hpp"

namespace support {
namespace {

std::string suffix(std::size_t part, std::size_t parts)
{
    // A single part keeps its bare name "x"; two parts become "x0" and "x1".
    return parts == 1 ? "" : std::to_string(part);
}

} // namespace

Model nonlinear_index_two(std::size_t copies)
{
    Model m;
    for (std::size_t k = 0; k < copies; ++k) {
        std::string const n = suffix(k, copies);
        Expression const x = m.variable("x" + n, 1.0);
        Expression const y = m.variable("y" + n, 1.0);
        // Consistent with x = y = 1: y = x^3 gives y' = 3z, and 3z + 1 + z = 0.
        Expression const z = m.variable("z" + n, -0.25);
        m.equations(dot(x) - z, dot(y) + y + z, y - pow(x, 3));
    }
    return m;
}

Model mass_on_path(Expression const& position)
{
    Model m;
    auto const [x, v, f] = m.variables("x", "v", "f");
    m.equations(dot(x) - v, 2 * dot(v) - f, x - position);
    return m;
}

Model pendulum_chain(std::size_t links)
{
    Model m;
    auto const name = [&](char const* base, std::size_t link) { return base + suffix(link, links); };
    auto const rod = [&](char const* axis, std::size_t link) {
        return link == 0 ? support::ref(name(axis, 0))
                         : support::ref(name(axis, link)) - support::ref(name(axis, link - 1));
    };
    // The tension of this rod less that of the next, which hangs from this mass. The next link's
    // names are used before the loop declares them, which ref() allows.
    auto const pull = [&](char const* axis, std::size_t link) {
        Expression const up = support::ref(name("lambda", link)) * rod(axis, link);
        return link + 1 == links ? up : up - support::ref(name("lambda", link + 1)) * rod(axis, link + 1);
    };
    for (std::size_t k = 0; k < links; ++k) {
        // With y = 0, each rod spans 1 along x, so the length residual starts at 1 + 0 - 1 = 0.
        Expression const x = m.variable(name("x", k), static_cast<double>(k + 1));
        auto const [y, u, v, lambda] =
            m.variables(name("y", k), name("u", k), name("v", k), name("lambda", k));
        m.equations(dot(x) - u, dot(y) - v, dot(u) + pull("x", k), dot(v) + pull("y", k) + 1,
                    pow(rod("x", k), 2) + pow(rod("y", k), 2) - 1);
    }
    return m;
}

Model capacitor_loop(Expression const& source)
{
    Model m;
    auto const [v1, v2, i] = m.variables("v1", "v2", "i");
    m.equations(dot(v1) - i, 2 * dot(v2) - i, v1 + v2 - source);
    return m;
}

} // namespace support
