/*
 * Parses unit texts and checks the linear factor to base units, first for exact ones, then for
 * scaled units, and finally for the error on malformed text.
 */
#include "mfxform/platform/units/Units.hpp"

#include <gmock/gmock.h>

#include <numbers>
#include <string>

namespace unit_manager {
namespace {

double factor(std::string_view text)
{
    return DefaultContext::get().createParser()->parse(text).getFundamentalConversion().linear();
}

TEST(Units, CoherentUnitsHaveAFactorOfExactlyOne)
{
    for (auto const text : {"", " ", "1", "V", "kg", "kg*m^2/s^3/A", "J / (kg * K)", "1/s", "mV/mA", "kN*mm",
                            "g/l", "uF*MOhm", "Hz^(-1/2)", "degC", "hr/hr"})
        EXPECT_EQ(factor(text), 1.0) << text;
}

TEST(Units, ScalesToBaseUnits)
{
    // A power includes the prefix, so cm^3 is (1e-2)^3. Division binds from left to right: m/ms*ms
    // is 1, whereas m/(ms*ms) is 1e6. For degF the factor covers the slope alone, 5/9, without the
    // offset.
    std::pair<char const*, double> const cases[] = {
        {"mA", 1e-3},      {"kOhm", 1e3},
        {"\u00b5F", 1e-6}, {"g", 1e-3},
        {"cm^3", 1e-6},    {"mm^-2", 1e6},
        {"cm^0.5", 0.1},   {"km/hr", 1 / 3.6},
        {"m/ms*ms", 1},    {"m/(ms*ms)", 1e6},
        {"(km/s)^2", 1e6}, {"min", 60},
        {"Pa", 1},         {"hPa", 100},
        {"dam", 10},       {"kW*h", 3.6e6},
        {"degF", 5.0 / 9}, {"rpm", std::numbers::pi / 30},
        {"1e-3*bar", 100}, {"lbf/in^2", 6894.757293168361},
    };
    for (auto const& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(factor(text), expected) << text;
}

TEST(Units, BadTextIsQuotedInTheError)
{
    // Grammatical errors are not the sole cause: km^999 would be 1e2997, beyond the range of a
    // double. The 100,000 brackets must end in BadUnit too, not in an exhausted stack.
    std::vector<std::string> const texts = {
        "furlong", "kmin",    "m*",     "*m",    "m s",
        "(m",      "m)",      "m^",     "m^s",   "0",
        "-1*m",    "m^(1/0)", "km^999", "m^inf", std::string(100'000, '(')};
    for (auto const& text : texts)
        EXPECT_THAT([&] { factor(text); },
                    testing::ThrowsMessage<BadUnit>(testing::HasSubstr("'" + text + "'")));
}

} // namespace
} // namespace unit_manager
