/*
 * Turns unit text such as "kN/mm^2" into a scale against the coherent SI unit, by recursive
 * descent. `parse` builds a fresh `Reader`, whose `whole` descends through `product`, `power` and
 * `primary`, each taking its part off the front of the shared `mRest`. Names are looked up in a
 * table that is built once from the families below, on the first name read. Dimensions are not
 * tracked, so "N*m" and "J" give the same result. Bad text ends in `BadUnit`, thrown through
 * `fail`.
 */
#include "mfxform/platform/units/Units.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace unit_manager {
namespace {

/// Units of one scale.
struct Family {
    std::string_view names; // parted by blanks
    double factor;
    // Power of ten, kept out of `factor` so that it adds to a prefix's: "g" has -3 and "k" has 3,
    // so "kg" comes to exactly 0.
    double decade = 0;
};

constexpr double pi = std::numbers::pi;
constexpr double inch = 0.0254;
constexpr double foot = 0.3048;
constexpr double mile = 1609.344;
constexpr double pound = 0.45359237;
constexpr double gravity = 9.80665;
// Keeps the imperial units consistent with each other: about 4.44822 N, from which psi follows as
// 4.44822 / 0.0254^2, about 6894.76 Pa.
constexpr double poundForce = pound * gravity;
constexpr double gallon = 231 * inch * inch * inch;

// `make_table` reads only the names and decades here; a factor other than 1 would have no effect.
constexpr Family prefixes[] = {
    {"Y", 1, 24},  {"Z", 1, 21},  {"E", 1, 18},  {"P", 1, 15},  {"T", 1, 12},
    {"G", 1, 9},   {"M", 1, 6},   {"k", 1, 3},   {"h", 1, 2},   {"da", 1, 1},
    {"d", 1, -1},  {"c", 1, -2},  {"m", 1, -3},  {"n", 1, -9},  {"p", 1, -12},
    {"f", 1, -15}, {"a", 1, -18}, {"z", 1, -21}, {"y", 1, -24}, {"u \u00b5 \u03bc", 1, -6},
};
// Every name here is also entered with each prefix, so a new one adds a whole set of names that
// may collide with others.
constexpr Family metric[] = {
    {"m s A K mol cd rad sr Hz N Pa J W", 1},
    {"C V F Ohm ohm \u03a9 \u2126 S Wb T H VA var", 1},
    {"lm lx Bq Gy Sv kat", 1},
    {"g l L", 1, -3},
    {"t", 1, 3},
    {"bar", 1, 5},
    {"P", 1, -1},
    {"St G", 1, -4},
    {"Wh Ah", 3600},
    {"cal", 4.184},
    {"eV", 1.602176634, -19},
};
// These take no prefix and win over prefixed metric names: "ft" is the foot, not "f" before "t".
constexpr Family plain[] = {
    {"sec Nm degC \u00b0C deltaK deltadegC", 1},
    {"degF \u00b0F degR R deltadegF deltadegR", 5.0 / 9.0},
    {"percent %", 1, -2},
    {"ppm cc micron", 1, -6},
    {"min", 60},
    {"h hr", 3600},
    {"d day", 86400},
    {"deg \u00b0", pi / 180},
    {"rev", 2 * pi},
    {"rpm", pi / 30},
    {"in", inch},
    {"mil", inch, -3},
    {"ft", foot},
    {"yd", 0.9144},
    {"mi", mile},
    {"mph", mile / 3600},
    {"kph", 1000.0 / 3600},
    {"fpm", foot / 60},
    {"fps", foot},
    {"kn knot", 1852.0 / 3600},
    {"gee gn", gravity},
    {"gal", gallon},
    {"gpm", gallon / 60},
    {"lpm", 1.0 / 60, -3},
    {"lb lbm", pound},
    {"oz", pound / 16},
    {"slug", poundForce / foot},
    {"lbf", poundForce},
    {"kgf", gravity},
    {"dyn", 1, -5},
    {"erg", 1, -7},
    {"Mx", 1, -8},
    {"Oe", 250 / pi},
    {"psi", poundForce / (inch * inch)},
    {"ksi", poundForce / (inch * inch), 3},
    {"atm", 101325},
    {"Torr", 101325.0 / 760},
    {"mmHg", 133.322387415},
    {"Btu BTU", 1055.05585262},
    {"hp HP", 550 * foot* poundForce},
};

std::vector<std::string> names_of(Family const& family)
{
    std::istringstream names{std::string(family.names)};
    return {std::istream_iterator<std::string>(names), {}};
}

using Table = std::map<std::string, UnitExpression, std::less<>>;

Table make_table()
{
    // The first entry of a name stays, so whole names go in first.
    Table table;
    // A name already in the table is left alone by `emplace`, so the order of the calls below
    // decides who owns a spelling.
    auto const enter = [&](std::span<Family const> families, std::string_view prefix, double decade) {
        for (Family const& family : families)
            for (std::string const& name : names_of(family))
                table.emplace(std::string{prefix}.append(name),
                              UnitExpression{family.factor, family.decade + decade});
    };
    enter(plain, "", 0);
    enter(metric, "", 0);
    for (Family const& prefix : prefixes)
        for (std::string const& name : names_of(prefix))
            enter(metric, name, prefix.decade);
    return table;
}

bool is_name_character(char c)
{
    bool const isMultibyte = static_cast<unsigned char>(c) >= 0x80;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '%' || isMultibyte;
}

/// Recursive descent over one text.
class Reader {
public:
    // `mText` stays whole for error messages while `mRest` shrinks. Both are views, so the text
    // must outlive the reader.
    explicit Reader(std::string_view text) : mText(text), mRest(text) {}

    UnitExpression whole()
    {
        if (atEnd())
            return UnitExpression{};
        UnitExpression const unit = product(0);
        if (!atEnd())
            fail("expected an operator");
        // Catches what the grammar lets through, such as "0*m", "1/0" or powers that overflow or
        // underflow. Callers can therefore divide by the scale.
        if (double const factor = unit.getFundamentalConversion().linear(); !std::isnormal(factor))
            fail("its scale is zero or out of range");
        return unit;
    }

private:
    // Bounds the recursion from `primary` back into `product`. A hundred parentheses may be open
    // at once; one more throws.
    static constexpr int deepestNesting = 100;

    // Folds as it reads, so "J/kg/K" is (J/kg)/K and "m/s*kg" is (m/s)*kg.
    UnitExpression product(int depth)
    {
        UnitExpression unit = power(depth);
        for (;;) {
            if (accept('*'))
                unit = unit * power(depth);
            else if (accept('/'))
                unit = unit / power(depth);
            else
                return unit;
        }
    }

    // Binds tighter than `product`: in "m/s^2" only the second is squared. One exponent is taken
    // for each primary, so "m^2^3" fails at the second '^'.
    UnitExpression power(int depth)
    {
        UnitExpression const base = primary(depth);
        return accept('^') ? base.power(exponent()) : base;
    }

    UnitExpression primary(int depth)
    {
        if (accept('(')) {
            if (depth == deepestNesting)
                fail("too many parentheses");
            UnitExpression const unit = product(depth + 1);
            close();
            return unit;
        }
        // The failed `accept` has already skipped blanks, so the name starts at the front. The
        // longest run is looked up whole: "kN*m" is known, but "kNm" is not, since "Nm" takes no
        // prefix.
        std::string_view const name{mRest.begin(), std::ranges::find_if_not(mRest, is_name_character)};
        if (name.empty())
            return UnitExpression{number()};

        static Table const table = make_table();
        auto const found = table.find(name);
        if (found == table.end())
            fail("unknown name '" + std::string{name} + "'");
        mRest.remove_prefix(name.size());
        return found->second;
    }

    // A fraction needs parentheses: "m^(1/2)" is a square root, while "m^1/2" is m^1 divided by 2.
    // The sign belongs to the numerator, so "(-1/2)" is read and "(1/-2)" is refused.
    double exponent()
    {
        if (!accept('('))
            return signedNumber();
        double value = signedNumber();
        if (accept('/'))
            value /= number();
        close();
        if (!std::isfinite(value))
            fail("an exponent is not finite");
        return value;
    }

    double signedNumber()
    {
        if (accept('-'))
            return -number();
        accept('+');
        return number();
    }

    double number()
    {
        // `from_chars` would itself take a minus sign, "inf" or "nan", so these are turned away
        // first. That keeps every number non-negative; signs are left to `signedNumber`.
        if (atEnd() || mRest.front() == '-' || is_name_character(mRest.front()))
            fail("expected a unit or a number");
        double value = 0.0;
        auto const [end, error] = std::from_chars(mRest.data(), mRest.data() + mRest.size(), value);
        if (error != std::errc{})
            fail("expected a unit or a number");
        // An exponent part belongs to the number: "1e-3" is one number, and goes into the factor
        // rather than the decade.
        mRest.remove_prefix(end - mRest.data());
        return value;
    }

    void close()
    {
        if (!accept(')'))
            fail("expected ')'");
    }

    /// Skips blanks.
    bool atEnd()
    {
        // With only blanks left the search gives `npos`; the minimum clamps it, as removing more
        // than the size is undefined.
        mRest.remove_prefix(std::min(mRest.find_first_not_of(" \t"), mRest.size()));
        return mRest.empty();
    }

    // On a mismatch only blanks are consumed, so a caller can go on to try another symbol.
    bool accept(char symbol)
    {
        if (atEnd() || mRest.front() != symbol)
            return false;
        mRest.remove_prefix(1);
        return true;
    }

    [[noreturn]] void fail(std::string_view reason) const { throw BadUnit(mText, reason); }

    std::string_view mText;
    std::string_view mRest;
};

} // namespace

BadUnit::BadUnit(std::string_view text, std::string_view reason)
    : std::invalid_argument("Invalid unit '" + std::string{text} + "': " + std::string{reason} + ".")
{
}

UnitExpression UnitExpression::operator*(UnitExpression const& other) const
{
    return UnitExpression{mFactor * other.mFactor, mDecade + other.mDecade};
}

UnitExpression UnitExpression::operator/(UnitExpression const& other) const
{
    return UnitExpression{mFactor / other.mFactor, mDecade - other.mDecade};
}

// (f * 10^d)^e is f^e * 10^(d*e): "cm^2" gets decade -4. A root can leave a fractional decade,
// such as 1.5 for "km^0.5", hence the `double`.
UnitExpression UnitExpression::power(double exponent) const
{
    return UnitExpression{std::pow(mFactor, exponent), mDecade * exponent};
}

UnitConversion UnitExpression::getFundamentalConversion() const
{
    // Positive powers of ten are exact, so dividing by one rounds only once.
    double const scale = std::pow(10.0, std::abs(mDecade));
    return UnitConversion{mDecade < 0 ? mFactor / scale : mFactor * scale};
}

UnitExpression Parser::parse(std::string_view text) const
{
    return Reader{text}.whole();
}

std::unique_ptr<Parser> Context::createParser() const
{
    return std::make_unique<Parser>();
}

Context const& DefaultContext::get()
{
    static constexpr Context context;
    return context;
}

} // namespace unit_manager
