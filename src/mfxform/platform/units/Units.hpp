#pragma once

#include <memory>
#include <stdexcept>
#include <string_view>

namespace unit_manager {

/// Text that is no unit; `what()` quotes it.
class BadUnit : public std::invalid_argument {
public:
    BadUnit(std::string_view text, std::string_view reason);
};

class UnitConversion {
public:
    explicit UnitConversion(double linear) : mLinear(linear) {}

    /// What a value is multiplied by. Offsets are ignored: degC converts as K does.
    double linear() const { return mLinear; }

private:
    double mLinear;
};

/// A unit, of which only the scale is kept: factor * 10^decade times the coherent SI unit.
///
/// Powers of ten are counted apart, so that prefixes cancel without rounding.
class UnitExpression {
public:
    constexpr explicit UnitExpression(double factor = 1.0, double decade = 0.0)
        : mFactor(factor), mDecade(decade)
    {
    }

    UnitExpression operator*(UnitExpression const& other) const;
    UnitExpression operator/(UnitExpression const& other) const;
    UnitExpression power(double exponent) const;

    /// To SI base units. The factor is exactly 1.0 for a coherent unit, such as "kg*m/s^2" or "mV/mA".
    UnitConversion getFundamentalConversion() const;

private:
    double mFactor;
    double mDecade;
};

/// Reads products (`*`), quotients (`/`) and powers (`^2`, `^-1`, `^0.5`, `^(1/2)`) of units and positive
/// numbers, with parentheses. Operators of equal rank group from the left; "" and "1" are dimensionless.
///
/// A unit is an SI or common engineering unit, and a metric one may have a prefix ("u" is micro). A whole
/// name goes before a prefixed one: "min" is the minute.
class Parser {
public:
    /// Throws `BadUnit`.
    UnitExpression parse(std::string_view text) const;
};

/// The units that are known. They are built in; no file is read.
class Context {
public:
    std::unique_ptr<Parser> createParser() const;
};

struct DefaultContext {
    /// Lives as long as the program.
    static Context const& get();
};

} // namespace unit_manager
