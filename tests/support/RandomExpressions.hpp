#pragma once

#include "support/Point.hpp"
#include "support/Random.hpp"

namespace support {

/// What a random expression may hold, beyond operators, arrays, conditionals and constants.
struct RandomOptions {
    int depth = 4;
    bool variables = true; ///< continuous and discrete variables, inputs, parameters, modes and Time
    bool dots = true;
    bool intermediates = true;
    bool tags = true;
    bool assertions = true; ///< their asserts always hold
    bool calls = true;      ///< inline functions, tuples, and the external function of `wave_provider`
};

/// Makes well-typed random expressions over values of its own, with deliberately shared parts.
///
/// They are tame: at any Point each operator stays within its domain and each index within range,
/// and almost surely no jump or kink lies near. So results survive rounding, and finite differences
/// make sense.
class RandomExpressions {
public:
    explicit RandomExpressions(std::uint64_t seed, RandomOptions options = {})
        : mRandom(seed), mOptions(options)
    {
    }

    Expression of(Type const& type) { return make(type, mOptions.depth); }

    /// A scalar or a small array; without a given element type, mostly real.
    Type type();
    Type type(ElementType base);

    /// A reference to a continuous variable of this real type; there are a few of each.
    Expression variable(Type const& type);

    /// All that the expressions so far refer to, in dependency order.
    ValueMap const& values() const { return mValues; }

    Random& random() { return mRandom; }

private:
    Expression make(Type const& type, int depth);
    Expression leaf(Type const& type);
    Expression literal(Type const& type);
    Expression symbol(Type const& type);
    Expression realOperation(Type const& type, int depth);
    Expression integerOperation(Type const& type, int depth);
    Expression logicalOperation(Type const& type, int depth);
    Expression arrayOperation(Type const& type, int depth);
    Expression element(Type const& type, int depth);
    Expression conditional(Type const& type, int depth);
    Expression wrapped(Type const& type, int depth);
    Expression inlineCall(Type const& type, int depth);
    Expression indexBelow(std::size_t extent, Type const& shape, int depth);
    Expressions operands(Type const& type, std::size_t count, int depth);
    Expression offCentre(Expression const& e);
    Expression named(std::string const& stem, Type const& type, Value const& value);
    Expression defined(std::string const& stem, Value const& value);

    Random mRandom;
    RandomOptions mOptions;
    ValueMap mValues;
    std::vector<std::pair<Type, Expression>> mMade;
};

/// Runs `check` for the seeds 0 to `count` - 1, until one fails or throws; that seed is then shown,
/// with the text of the story that the check has left.
void for_each_seed(std::size_t count,
                   FunctionRef<void(std::uint64_t seed, std::function<std::string()>& story)> check);

/// One random expression, with all that is needed to type and evaluate it.
struct RandomCase {
    std::uint64_t seed;
    Expression expression;
    Type type;
    System system; ///< holds the values and nothing else
    Point point;
};

/// Runs `check` on the expressions of the seeds 0 to `count` - 1: of any type, or only real ones. A
/// failure shows the seed, the expression and the definitions, and ends the run.
void for_random_expressions(std::size_t count, RandomOptions const& options,
                            FunctionRef<void(RandomCase const&)> check);
void for_random_real_expressions(std::size_t count, RandomOptions const& options,
                                 FunctionRef<void(RandomCase const&)> check);

} // namespace support
