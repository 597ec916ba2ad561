#pragma once
// The one text form of numbers on screen and in files, rounding to n decimals, and the
// value-with-uncertainty line. All numbers are single precision; intermediates are formed
// in double and rounded once when stored.

#include <cstddef>
#include <string>

namespace hystrem {

// Sign position (blank or "-") followed by the magnitude rounded to seven significant
// digits: 12.5 -> " 12.5", -0.25 -> "-.25", 1e7 -> " 1E+07".
std::string StandardNumberText(float x);

// StandardNumberText without the leading blank of zero and positive numbers.
std::string NumberText(float x);

// The longest StandardNumberText: "-1.234567E-45".
constexpr std::size_t kNumberTextMost = 13;
// The same texts written to `out` (room for kNumberTextMost characters, no terminating NUL);
// they return the end of the text and allocate nothing.
char* WriteStandardNumberText(float x, char* out);
char* WriteNumberText(float x, char* out);
// NumberText(x) appended to `text`.
void AppendNumberText(float x, std::string& text);

// printf's "%.*g" of x in the C locale, `significant` digits (at least 1), without printf
// and its locale; with keepZeros, as "%#.*g" (trailing zeros kept) but without a point that
// no digit follows ("500", "5e-07").
std::string GeneralNumberText(double x, int significant, bool keepZeros = false);

// x rounded to n decimal places (n = 0 to 4), halves away from zero.
float RoundToDecimals(float x, int n);

// The direct computations that StandardNumberText and RoundToDecimals must equal, for
// checks: the exact decimal expansion rounded as text, and the rounded whole number
// written out and read back.
std::string ExactStandardNumberText(float x);
float ExactRoundToDecimals(float x, int n);

// Decimal count 0 to 4 that follows from an uncertainty u. For u <= 0 (and NaN) the count
// is 4: the line then shows the value to four decimals and "±0".
int DecimalsForUncertainty(float u);

// The text of one result line: label, value and uncertainty rounded to `decimals`, joined
// by the CP437 plus-minus byte F1, then the suffix. Example: "Hcr=35.2\xF1.7".
std::string ResultLineText(const std::string& label, float value, float u, int decimals,
                           const std::string& suffix = "");

}  // namespace hystrem
