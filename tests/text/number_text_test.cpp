// The number text forms, one row per case.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/number_text.h"

namespace hystrem {
namespace {

// NaN never compares equal to itself, so expectations on it go through the text, `std::isnan` or
// the bit pattern instead of a plain `EXPECT_EQ` of floats.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The first character is a sign column: a blank or a minus. Up to seven significant digits follow,
// without trailing zeros or a zero before the point. Fixed form holds while the whole part has at
// most seven digits and the fraction needs at most seven decimals; otherwise the exponent form is
// used.
TEST(StandardNumberText, FixedAndExponentForms) {
  EXPECT_EQ(StandardNumberText(0.0f), " 0");
  // Negative zero gets the blank, so the sign column can't be taken straight from the sign bit.
  EXPECT_EQ(StandardNumberText(-0.0f), " 0");
  EXPECT_EQ(StandardNumberText(12.5f), " 12.5");
  EXPECT_EQ(StandardNumberText(-0.25f), "-.25");
  EXPECT_EQ(StandardNumberText(0.0001f), " .0001");
  EXPECT_EQ(StandardNumberText(1234.5678f), " 1234.568");
  EXPECT_EQ(StandardNumberText(9999999.0f), " 9999999");
  // Eight whole digits force the exponent form even though one digit is significant; 9999999 above
  // is the last whole number in fixed form.
  EXPECT_EQ(StandardNumberText(10000000.0f), " 1E+07");
  EXPECT_EQ(StandardNumberText(12345678.0f), " 1.234568E+07");
  // Seven digits starting in the second decimal would need eight decimals, hence the exponent. The
  // shorter .0123 below has the same magnitude but fits, so the choice depends on the digits left
  // after dropping zeros, not on size alone.
  EXPECT_EQ(StandardNumberText(0.03333333f), " 3.333333E-02");
  EXPECT_EQ(StandardNumberText(0.00000001f), " 1E-08");

  EXPECT_EQ(StandardNumberText(1.0f), " 1");
  EXPECT_EQ(StandardNumberText(100.0f), " 100");
  EXPECT_EQ(StandardNumberText(1000000.0f), " 1000000");
  EXPECT_EQ(StandardNumberText(12345670.0f), " 1.234567E+07");
  EXPECT_EQ(StandardNumberText(0.5f), " .5");
  EXPECT_EQ(StandardNumberText(0.3f), " .3");
  EXPECT_EQ(StandardNumberText(123.456f), " 123.456");
  EXPECT_EQ(StandardNumberText(0.0123f), " .0123");
  EXPECT_EQ(StandardNumberText(0.0000001f), " .0000001");  // e = -7: still fixed
  EXPECT_EQ(StandardNumberText(0.00000012f), " 1.2E-07");  // e = -8
  EXPECT_EQ(StandardNumberText(0.01234567f), " 1.234567E-02");
  EXPECT_EQ(StandardNumberText(0.99999994f), " .9999999");
  // Rounded to seven digits this is 1.000000; the zeros go and then the point with them.
  EXPECT_EQ(StandardNumberText(1.00000012f), " 1");
  EXPECT_EQ(StandardNumberText(-1234.5678f), "-1234.568");
  EXPECT_EQ(StandardNumberText(-0.00000001f), "-1E-08");
  EXPECT_EQ(StandardNumberText(-1.5e10f), "-1.5E+10");
  EXPECT_EQ(StandardNumberText(std::numeric_limits<float>::max()), " 3.402823E+38");
  EXPECT_EQ(StandardNumberText(std::numeric_limits<float>::min()), " 1.175494E-38");
  // A subnormal this small holds a single significant bit, yet seven digits are still written,
  // because they come from its exact value 2^-149.
  EXPECT_EQ(StandardNumberText(std::numeric_limits<float>::denorm_min()), " 1.401298E-45");
}

TEST(StandardNumberText, RoundsTheExactValueHalfUp) {
  // Exact ties (the value is exactly representable): the following 5 rounds up, where
  // printf would round to even.
  EXPECT_EQ(StandardNumberText(1.0078125f), " 1.007813");
  // An even-rounding conversion would stop at 1234568 here, since 8 is already even.
  EXPECT_EQ(StandardNumberText(1234568.5f), " 1234569");
  EXPECT_EQ(StandardNumberText(4194304.5f), " 4194305");
  // Half up applies to the magnitude, so a negative tie moves away from zero.
  EXPECT_EQ(StandardNumberText(-4194304.5f), "-4194305");
  // The shortest form of this single is 12.345015, but its exact value is
  // 12.3450145721...: rounding the short form again would give 12.34502.
  EXPECT_EQ(StandardNumberText(12.345015f), " 12.34501");
  // Carries through several digits.
  EXPECT_EQ(StandardNumberText(1.99999988f), " 2");
  // The digits 0.1239999|96 round up, the carry runs through four nines, and the zeros it leaves
  // are dropped.
  EXPECT_EQ(StandardNumberText(0.123999996f), " .124");
}

// The sign column is kept for these too, so callers can treat the first character alike for finite
// and non-finite values.
TEST(StandardNumberText, NonFiniteValuesGiveReadableText) {
  EXPECT_EQ(StandardNumberText(kNaN), " NaN");
  EXPECT_EQ(StandardNumberText(kInf), " Inf");
  EXPECT_EQ(StandardNumberText(-kInf), "-Inf");
}

// The text is the standard one minus a leading blank. A minus stays, so only negative numbers
// start with a sign.
TEST(NumberText, DropsOnlyTheBlankOfNonNegativeNumbers) {
  EXPECT_EQ(NumberText(0.0f), "0");
  EXPECT_EQ(NumberText(-0.0f), "0");
  EXPECT_EQ(NumberText(12.5f), "12.5");
  EXPECT_EQ(NumberText(-0.25f), "-.25");
  EXPECT_EQ(NumberText(10000000.0f), "1E+07");
  EXPECT_EQ(NumberText(-12345678.0f), "-1.234568E+07");
  EXPECT_EQ(NumberText(kNaN), "NaN");
  EXPECT_EQ(NumberText(kInf), "Inf");
  EXPECT_EQ(NumberText(-kInf), "-Inf");
}

// Halves are judged on the exact value of the single, not on the decimal literal in the source.
// The expected literal is itself a single, so each row asks for the float nearest to the rounded
// decimal.
TEST(RoundToDecimals, RoundsToDecimalPlacesHalvesAwayFromZero) {
  EXPECT_EQ(RoundToDecimals(1234.5678f, 2), 1234.57f);
  EXPECT_EQ(RoundToDecimals(0.05f, 3), 0.05f);
  EXPECT_EQ(RoundToDecimals(2.5f, 0), 3.0f);
  EXPECT_EQ(RoundToDecimals(-2.5f, 0), -3.0f);
  EXPECT_EQ(RoundToDecimals(1.5f, 0), 2.0f);
  // Adding 0.5 in single precision would round the sum up to 1 and give 1 here; the sum needs more
  // precision than a float has.
  EXPECT_EQ(RoundToDecimals(0.49999997f, 0), 0.0f);
  // The single lies slightly above 99.995, so the carry runs into a new whole digit: 9999.5003 +
  // 0.5 floors to 10000, which is 100.00.
  EXPECT_EQ(RoundToDecimals(99.995f, 2), 100.0f);
  EXPECT_EQ(RoundToDecimals(35.2468f, 1), 35.2f);
  EXPECT_EQ(RoundToDecimals(35.2468f, 2), 35.25f);
  EXPECT_EQ(RoundToDecimals(35.2468f, 4), 35.2468f);
  EXPECT_EQ(RoundToDecimals(0.734f, 1), 0.7f);
  EXPECT_EQ(RoundToDecimals(0.25f, 1), 0.3f);   // 0.25 is exact: a true half
  EXPECT_EQ(RoundToDecimals(-0.25f, 1), -0.3f);
  EXPECT_EQ(RoundToDecimals(0.15f, 1), 0.2f);   // the single lies above 0.15
  EXPECT_EQ(RoundToDecimals(0.35f, 1), 0.3f);   // the single lies below 0.35
  EXPECT_EQ(RoundToDecimals(12.5f, 2), 12.5f);
  EXPECT_EQ(RoundToDecimals(-12.34f, 1), -12.3f);
  EXPECT_EQ(RoundToDecimals(0.00012f, 4), 0.0001f);
  EXPECT_EQ(RoundToDecimals(0.00005f, 4), 0.0f);  // the single lies below 0.00005
  EXPECT_EQ(RoundToDecimals(0.0f, 3), 0.0f);
  EXPECT_EQ(RoundToDecimals(9999999.0f, 0), 9999999.0f);
}

TEST(RoundToDecimals, NegativeValueRoundingToZeroGivesPositiveZero) {
  for (const float x : {-0.004f, -0.0f, -0.00004f, -0.4f}) {
    // -0.4 vanishes only at zero decimals, as two would keep it. The others scale to at most 0.4
    // at two decimals and floor to zero.
    const int n = x == -0.4f ? 0 : 2;
    const float rounded = RoundToDecimals(x, n);
    EXPECT_EQ(rounded, 0.0f) << x;
    // The equality above can't see this, because -0.0f == 0.0f holds.
    EXPECT_FALSE(std::signbit(rounded)) << x;
    EXPECT_EQ(NumberText(rounded), "0") << x;
  }
}

TEST(RoundToDecimals, StaysACorrectRoundingPastTenMillionDigits) {
  // floor(|x| * 10^n + 0.5) of 10^7 or more: all digits of the whole number are kept.
  EXPECT_EQ(RoundToDecimals(12345.678f, 3), 12345.678f);
  // The scaled magnitude 12345678.9 becomes 12345679, an eight-digit whole number; cutting it to
  // seven digits would lose the last decimal.
  EXPECT_EQ(RoundToDecimals(-12345.6789f, 3), -12345.679f);
  EXPECT_EQ(RoundToDecimals(123456.7f, 4), 123456.7f);
  // The whole number is already beyond the range of a 32-bit integer.
  EXPECT_EQ(RoundToDecimals(1.0e10f, 0), 1.0e10f);
  EXPECT_EQ(RoundToDecimals(-1.5e10f, 2), -1.5e10f);
  // Multiplied by 10^4 this overflows a float, so the scaling can't be done in single precision
  // without turning the result into infinity.
  EXPECT_EQ(RoundToDecimals(std::numeric_limits<float>::max(), 4),
            std::numeric_limits<float>::max());
  // Rounding keeps all eight digits; the cut to seven happens later, in the text.
  EXPECT_EQ(NumberText(RoundToDecimals(12345678.0f, 1)), "1.234568E+07");
}

TEST(RoundToDecimals, NonFiniteValuesPassThrough) {
  EXPECT_TRUE(std::isnan(RoundToDecimals(kNaN, 2)));
  EXPECT_EQ(RoundToDecimals(kInf, 2), kInf);
  EXPECT_EQ(RoundToDecimals(-kInf, 0), -kInf);
}

TEST(DecimalsForUncertainty, FollowsTheSizeOfTheUncertainty) {
  EXPECT_EQ(DecimalsForUncertainty(1.0f), 1);
  EXPECT_EQ(DecimalsForUncertainty(1.00000012f), 0);
  EXPECT_EQ(DecimalsForUncertainty(0.99999994f), 1);
  EXPECT_EQ(DecimalsForUncertainty(1.5f), 0);
  EXPECT_EQ(DecimalsForUncertainty(2.5f), 0);
  EXPECT_EQ(DecimalsForUncertainty(10.0f), 0);
  EXPECT_EQ(DecimalsForUncertainty(1234.0f), 0);
  EXPECT_EQ(DecimalsForUncertainty(0.5f), 1);
  EXPECT_EQ(DecimalsForUncertainty(0.1f), 1);    // the single lies above 0.1
  EXPECT_EQ(DecimalsForUncertainty(0.099f), 2);
  EXPECT_EQ(DecimalsForUncertainty(0.05f), 2);
  EXPECT_EQ(DecimalsForUncertainty(0.01f), 3);   // the single lies below 0.01
  EXPECT_EQ(DecimalsForUncertainty(0.0101f), 2);
  EXPECT_EQ(DecimalsForUncertainty(0.001f), 3);  // the single lies above 0.001
  EXPECT_EQ(DecimalsForUncertainty(0.00099f), 4);
  EXPECT_EQ(DecimalsForUncertainty(0.00012f), 4);
  EXPECT_EQ(DecimalsForUncertainty(0.00005f), 4);
  // The first nonzero digit is in the sixth decimal, but the count stops at four.
  EXPECT_EQ(DecimalsForUncertainty(0.0000012f), 4);
  EXPECT_EQ(DecimalsForUncertainty(1e-30f), 4);
  EXPECT_EQ(DecimalsForUncertainty(std::numeric_limits<float>::denorm_min()), 4);
  EXPECT_EQ(DecimalsForUncertainty(std::numeric_limits<float>::max()), 0);
}

// Zero, negative values and NaN say nothing about size, so they get the full four decimals.
// Positive infinity counts as a very large uncertainty and gets none.
TEST(DecimalsForUncertainty, WithoutAPositiveUncertaintyGivesFour) {
  EXPECT_EQ(DecimalsForUncertainty(0.0f), 4);
  EXPECT_EQ(DecimalsForUncertainty(-0.0f), 4);
  EXPECT_EQ(DecimalsForUncertainty(-1.0f), 4);
  EXPECT_EQ(DecimalsForUncertainty(-kInf), 4);
  EXPECT_EQ(DecimalsForUncertainty(kNaN), 4);
  EXPECT_EQ(DecimalsForUncertainty(kInf), 0);
}

// The line as the page writes it: the decimal count follows from u.
std::string Line(const std::string& label, float value, float u, const std::string& suffix = "") {
  return ResultLineText(label, value, u, DecimalsForUncertainty(u), suffix);
}

TEST(ResultLineText, ValueAndUncertaintyRoundedToTheSameDecimals) {
  // An uncertainty of 0.734 gives one decimal, so 35.2468 becomes 35.2 and 0.734 becomes .7. The
  // byte 0xF1 separates the two numbers.
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.734f), "Hcr=35.2\xF1.7");
  // The literal is split because a hex escape takes in every hex digit that follows: "\xF13" would
  // be read as one oversized escape. Rows where a point or a non-hex letter follows need no split.
  EXPECT_EQ(Line("Hcr=", 35.2468f, 2.5f), "Hcr=35\xF1" "3");
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.05f), "Hcr=35.25\xF1.05");
  // The suffix comes after the uncertainty, once for the whole line.
  EXPECT_EQ(Line("K0=", 45.123f, 0.3f, "E-8"), "K0=45.1\xF1.3E-8");
  EXPECT_EQ(Line("Mrs/Ms=", 0.2512f, 0.00012f), "Mrs/Ms=.2512\xF1.0001");
  EXPECT_EQ(Line("Hc=", -12.34f, 0.1f), "Hc=-12.3\xF1.1");

  EXPECT_EQ(Line("Hcr=", 35.2468f, 1.0f), "Hcr=35.2\xF1" "1");
  EXPECT_EQ(Line("Hcr=", 35.2468f, 1.5f), "Hcr=35\xF1" "2");
  EXPECT_EQ(Line("Hcr=", 35.2468f, 12.0f), "Hcr=35\xF1" "12");
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.1f), "Hcr=35.2\xF1.1");
  // The single below 0.01 gives three decimals, so the value shows 35.247 while the uncertainty
  // rounds back to .01.
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.01f), "Hcr=35.247\xF1.01");
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.001f), "Hcr=35.247\xF1.001");
  // Equal decimals don't mean equal width: trailing zeros are dropped from 40.0, and the exact
  // half 0.25 rounds up to .3.
  EXPECT_EQ(Line("Hcr=", 40.0f, 0.25f), "Hcr=40\xF1.3");
  EXPECT_EQ(Line("Hcr=", 12.5f, 0.05f), "Hcr=12.5\xF1.05");
  // Four decimals are the limit, so an uncertainty under half of the last place prints as 0.
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.00004f), "Hcr=35.2468\xF1" "0");
  // The value rounds to positive zero, so no minus is left in front of the 0.
  EXPECT_EQ(Line("Hc=", -0.04f, 0.5f), "Hc=0\xF1.5");
  EXPECT_EQ(Line("Hc=", 0.0f, 0.5f), "Hc=0\xF1.5");
  EXPECT_EQ(Line("Ksat/K0=", 87.64f, 3.2f, "%"), "Ksat/K0=88\xF1" "3%");
  // This row passes its own decimal count; deriving it from a zero uncertainty would give four
  // decimals instead of two.
  EXPECT_EQ(ResultLineText("Hcr/Hc=", 2.345f, 0.0f, 2), "Hcr/Hc=2.35\xF1" "0");
}

TEST(ResultLineText, UncertaintyWithoutValueStillGivesALine) {
  EXPECT_EQ(Line("Hcr=", 35.2468f, 0.0f), "Hcr=35.2468\xF1" "0");
  EXPECT_EQ(Line("Hcr=", 35.2468f, kNaN), "Hcr=35.2468\xF1NaN");
  EXPECT_EQ(Line("Hcr=", kNaN, 0.7f), "Hcr=NaN\xF1.7");
  // Infinite uncertainty leaves the value no decimals: 35.2468 becomes 35.
  EXPECT_EQ(Line("Hcr=", 35.2468f, kInf), "Hcr=35\xF1Inf");
  EXPECT_EQ(Line("Hc=", -kInf, 0.7f), "Hc=-Inf\xF1.7");
}

// The fast forms against the exact ones on the singles where a fast path can go wrong,
// each positive and negative and at every decimal count; bench/tools/check_number_text
// compares all 2^32 of them.
void ExpectFastFormsExact(const std::vector<std::uint32_t>& patterns) {
  int failures = 0;
  // Counts a mismatch and starts its message. The bit pattern is named for the first ten only.
  const auto fail = [&failures](std::uint32_t bits) {
    return ++failures <= 10 ? ::testing::Message() << "bits 0x" << std::hex << bits << ": "
                            : ::testing::Message();
  };
  for (const std::uint32_t positive : patterns) {
    // Setting the top bit gives the same magnitude with a minus, so callers supply patterns with
    // that bit clear.
    for (const std::uint32_t bits : {positive, positive | 0x80000000u}) {
      const float x = std::bit_cast<float>(bits);
      const std::string exact = ExactStandardNumberText(x);
      const std::string standard = StandardNumberText(x);
      if (standard != exact) ADD_FAILURE() << fail(bits) << standard << " not " << exact;
      char text[kNumberTextMost];
      // The writer fills `text` and its result marks where the text stops, so no terminating null
      // is relied on.
      const std::string written(text, WriteNumberText(x, text));
      // Two routes are checked at once: the buffer writer against the string form, and against the
      // exact text without its blank.
      if (written != NumberText(x) || written != (exact[0] == ' ' ? exact.substr(1) : exact)) {
        ADD_FAILURE() << fail(bits) << written << " not " << exact;
      }
      for (int n = 0; n <= 4; ++n) {
        const float fast = RoundToDecimals(x, n), slow = ExactRoundToDecimals(x, n);
        // Bits are compared because == would accept -0 for 0 and reject a NaN that was passed
        // through unchanged.
        if (std::bit_cast<std::uint32_t>(fast) != std::bit_cast<std::uint32_t>(slow)) {
          ADD_FAILURE() << fail(bits) << "n " << n << ": " << fast << " not " << slow;
        }
      }
      // Stops a broken fast path from flooding the log across hundreds of thousands of patterns.
      if (failures > 10) return;
    }
  }
}

// Adds the patterns `count` either side of x's.
void AddAround(std::vector<std::uint32_t>& patterns, float x, int count) {
  // Adjacent patterns of non-negative floats are adjacent values. The signed 64-bit type lets
  // `bits - count` fall below zero near the smallest subnormals instead of wrapping round.
  const auto bits = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(x));
  for (std::int64_t b = bits - count; b <= bits + count; ++b) {
    // Drops what lies below zero or at infinity and beyond, so ranges at either end of the float
    // scale are simply shorter.
    if (b >= 0 && b < 0x7F800000) patterns.push_back(static_cast<std::uint32_t>(b));
  }
}

TEST(FastNumberForms, EqualTheExactFormsAtEveryPowerOfTen) {
  // Where the decade changes, the seven digits carry over into the next power (9999999.5 x
  // 10^(e - 7)), and RoundToDecimals's whole number gains a digit.
  std::vector<std::uint32_t> patterns;
  // These exponents span the singles from the smallest subnormal to the last power of ten below
  // the maximum.
  for (int e = -45; e <= 38; ++e) {
    AddAround(patterns, static_cast<float>(std::pow(10.0, e)), 3000);
    AddAround(patterns, static_cast<float>(9999999.5 * std::pow(10.0, e - 7)), 300);
    // Around 0.5, 0.05 and so on, adding one half decides whether RoundToDecimals gives zero or
    // one unit of the last place.
    AddAround(patterns, static_cast<float>(0.5 * std::pow(10.0, e)), 300);
  }
  ExpectFastFormsExact(patterns);
}

TEST(FastNumberForms, EqualTheExactFormsAtAndNearTies) {
  std::vector<std::uint32_t> patterns;
  // Exact ties of the seventh digit: the halves in [2^21, 2^23) have an eighth digit of 5
  // and nothing after it; the singles from 1 up step by 0.119... in the eighth digit.
  for (std::uint32_t b = 0x4A000000; b < 0x4A000000 + 200000; ++b) patterns.push_back(b);
  // From 2^22 up the singles step by 0.5, so every second one is an exact tie.
  for (std::uint32_t b = 0x4A800000; b < 0x4A800000 + 100000; ++b) patterns.push_back(b);
  for (std::uint32_t b = 0x3F800000; b < 0x3F800000 + 100000; ++b) patterns.push_back(b);
  // Near ties: the singles around d.dddddd5 x 10^e for random digits and decades.
  std::mt19937 random(18);
  std::uniform_int_distribution<int> sevenDigits(1000000, 9999999);
  std::uniform_int_distribution<int> decade(-44, 37);
  for (int i = 0; i < 5000; ++i) {
    // For digits 1234567 and decade 3 this is 1234567.5 x 10^-3, or 1234.5675: halfway between two
    // seven-digit texts.
    const double tie = (sevenDigits(random) + 0.5) * std::pow(10.0, decade(random) - 6);
    // The cast rarely hits the tie itself, so the neighbours on both sides cover rounding down as
    // well as up.
    AddAround(patterns, static_cast<float>(tie), 20);
  }
  ExpectFastFormsExact(patterns);
}

TEST(FastNumberForms, EqualTheExactFormsOnSubnormals) {
  std::vector<std::uint32_t> patterns;
  // The first 65536 patterns, with the fewest significant bits, are all taken; after that every
  // 61st. The odd step keeps the low bits varying.
  for (std::uint32_t b = 0; b < 0x00800000; b += b < 65536 ? 1 : 61) patterns.push_back(b);
  ExpectFastFormsExact(patterns);
}

TEST(FastNumberForms, EqualTheExactFormsOnRandomSingles) {
  // Values of the table's sizes (about 3E-11 to 8E+06), and any pattern.
  std::mt19937 random(4);
  // Drawing patterns rather than values gives each power of two about the same share, so small
  // magnitudes are not crowded out.
  std::uniform_int_distribution<std::uint32_t> usual(0x2E000000, 0x4B000000);
  std::uniform_int_distribution<std::uint32_t> any(0, 0x7FFFFFFF);
  std::vector<std::uint32_t> patterns;
  for (int i = 0; i < 200000; ++i) patterns.push_back(usual(random));
  for (int i = 0; i < 100000; ++i) patterns.push_back(any(random));  // with NaNs and Inf
  ExpectFastFormsExact(patterns);
}

TEST(FastNumberForms, NonFiniteValuesAndTheLongestTextFitTheBuffer) {
  // The longest finite text has 13 characters: sign, digit, point, six digits, E, exponent sign
  // and two exponent digits.
  for (const float x : {kNaN, -kNaN, kInf, -kInf, -1.234567e-45f, -1.175494e-38f, -3.402823e38f}) {
    char text[kNumberTextMost];
    char* end = WriteStandardNumberText(x, text);
    // Filling the buffer completely is allowed, since the end pointer is used instead of a
    // terminator.
    EXPECT_LE(static_cast<std::size_t>(end - text), kNumberTextMost) << x;
    EXPECT_EQ(std::string(text, end), ExactStandardNumberText(x)) << x;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(RoundToDecimals(x, 2)),
              std::bit_cast<std::uint32_t>(ExactRoundToDecimals(x, 2)))
        << x;
  }
  char text[kNumberTextMost];
  EXPECT_EQ(std::string(text, WriteStandardNumberText(-1.234567e-38f, text)), "-1.234567E-38");
  // Appending keeps what the string holds and puts no separator between numbers, so -.25 and 12.5
  // run together.
  std::string appended = "x=";
  AppendNumberText(-0.25f, appended);
  AppendNumberText(12.5f, appended);
  EXPECT_EQ(appended, "x=-.2512.5");
}

// GeneralNumberText against printf itself: random doubles of every size, exact ties of the
// last digit (0.125, 2.5, 1e22 + 2^21 ...), whole numbers and the decade edges of both forms.
TEST(GeneralNumberText, WritesWhatPrintfWrites) {
  // %g picks its form from the exponent after rounding: fixed from -4 up to below the precision.
  // So 0.000099999 at four digits becomes 0.0001 in fixed form, and 999999.5 at six digits becomes
  // 1e+06.
  std::vector<double> values = {0.0, -0.0, 0.125, 2.5, 0.5, 1.5, 1e22 + 2097152.0, 1e-4,
                                9.9995e-5, 0.000099999, 999999.5, 1e15, 123456789.0, -0.00314,
                                5e-7, 4.2e-9, 1.2566370614359173e-14, 1e23, 9.9999e22};
  // Where rounding carries into the next decade, at each precision.
  for (int e = -7; e <= 25; ++e) {
    // 9.96 carries to 10 at two digits and 9.9996 at four, so the exponent grows by one and may
    // switch the form.
    for (const double m : {9.96, 9.9996, 9.99999996, 9.999999999996, 9.5, 9.95, 9.995}) {
      values.push_back(m * std::pow(10.0, e));
    }
  }
  std::mt19937_64 random(7);
  // The upper bound is the bit pattern of the largest finite double, which keeps infinities and
  // NaNs out.
  std::uniform_int_distribution<std::uint64_t> any(0, 0x7FEFFFFFFFFFFFFF);
  std::uniform_real_distribution<double> mantissa(1, 10);
  std::uniform_int_distribution<int> decade(-12, 12);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(std::bit_cast<double>(any(random)));
    values.push_back(-mantissa(random) * std::pow(10.0, decade(random)));
    // Halves of whole numbers and their powers-of-two fractions tie at some precision.
    values.push_back(static_cast<double>(random() % 100000) / 1024);
  }
  int failures = 0;
  for (const double x : values) {
    // Beyond 17 digits a double's shortest round-trip form is exhausted, so the digits up to 24
    // must come from its exact expansion. Once ten failures are reached, the remaining values are
    // passed over without comparing.
    for (int digits = 1; digits <= 24 && failures < 10; ++digits) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*g", digits, x);
      if (GeneralNumberText(x, digits) != expected) {
        ++failures;
        ADD_FAILURE() << x << " %." << digits << "g: " << GeneralNumberText(x, digits);
      }
      std::snprintf(expected, sizeof expected, "%#.*g", digits, x);
      std::string alternate = expected;
      // The # flag makes printf write a point for any finite number, so the search finds one.
      const std::size_t point = alternate.find('.');
      // The third argument keeps trailing zeros as # does, but not a bare point: "2." is expected
      // as "2" and "1.e+10" as "1e+10".
      if (point + 1 == alternate.size() || alternate[point + 1] == 'e') alternate.erase(point, 1);
      if (GeneralNumberText(x, digits, true) != alternate) {
        ++failures;
        ADD_FAILURE() << x << " %#." << digits << "g: " << GeneralNumberText(x, digits, true);
      }
    }
  }
}

}  // namespace
}  // namespace hystrem
