// The importers' text helpers.

#include "files/import_text.h"

#include <gtest/gtest.h>

namespace hystrem {
namespace {

TEST(ImportText, QuotableTextAndDecimals) {
  EXPECT_EQ(QuotableText("  a \"b\"\r\nc\x1A "), "a 'b'  c");
  EXPECT_EQ(ParseInstrumentDecimal("+1.505873E+00"), 1.505873);
  EXPECT_EQ(ParseInstrumentDecimal(" -4.5e-3 "), -4.5e-3);
  EXPECT_FALSE(ParseInstrumentDecimal("N/A").has_value());
  EXPECT_FALSE(ParseInstrumentDecimal("inf").has_value());
  EXPECT_FALSE(ParseInstrumentDecimal("1.2.3").has_value());
  EXPECT_FALSE(ParseInstrumentDecimal("").has_value());
  // The measurement file's D exponent is not part of the instruments' grammar.
  EXPECT_FALSE(ParseInstrumentDecimal("1.5D3").has_value());
}

TEST(ImportText, NonFiniteNumbers) {
  for (const char* text : {"NaN", "nan", " -Inf", "+inf", "Infinity", "1e999", "-1.5E+400"}) {
    EXPECT_TRUE(IsNonFiniteNumber(text)) << text;
  }
  for (const char* text : {"1.5", "", "N/A", "n/a", "info", "nano", "1e300", "-", "e999"}) {
    EXPECT_FALSE(IsNonFiniteNumber(text)) << text;
  }
}

}  // namespace
}  // namespace hystrem
