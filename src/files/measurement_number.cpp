#include "files/measurement_number.h"

#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

namespace hystrem {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

NumberStatus ParseMeasurementDecimal(std::string_view text, float& value) {
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  const bool plus = i < text.size() && text[i] == '+';
  if (negative || plus) ++i;
  const std::size_t mantissaStart = i;
  bool significant = false;
  bool anyDigit = false;
  long leadingFractionZeros = 0;
  long integerDigits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    anyDigit = true;
    if (text[i] != '0') significant = true;
    if (significant) ++integerDigits;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      anyDigit = true;
      if (!significant) {
        if (text[i] != '0') {
          significant = true;
        } else {
          ++leadingFractionZeros;
        }
      }
    }
  }
  if (!anyDigit) return NumberStatus::NotANumber;
  const std::size_t mantissaEnd = i;
  // Decimal order of the leading significant digit, before the exponent: it tells an
  // overflow from an underflow when the value does not fit.
  const long order = integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1);

  long exponent = 0;
  bool hasExponent = false;
  bool exponentD = false;
  std::size_t exponentDigits = 0;
  if (i < text.size() &&
      (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    hasExponent = true;
    exponentD = text[i] == 'D' || text[i] == 'd';
    ++i;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    const std::size_t exponentStart = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Saturates far beyond any single-precision exponent; only the range matters then.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    exponentDigits = i - exponentStart;
    if (exponentDigits == 0) return NumberStatus::NotANumber;
    if (exponentNegative) exponent = -exponent;
  }
  if (i != text.size()) return NumberStatus::NotANumber;

  // from_chars reads the text as it stands, except a '+' in front, a D exponent and an
  // exponent of many digits: those are handed over in a normal form (no '+', letter 'e',
  // the saturated exponent).
  std::string normal;
  std::string_view number = text;
  if (plus || exponentD || exponentDigits > 4) {
    if (negative) normal += '-';
    normal.append(text.substr(mantissaStart, mantissaEnd - mantissaStart));
    if (hasExponent) {
      normal += 'e';
      normal += std::to_string(exponent);
    }
    number = normal;
  }

  float parsed = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range is either beyond the largest single (order 38 and up) or below the
    // smallest (order -46 and down).
    if (order + exponent > 0) return NumberStatus::Overflow;
    parsed = 0;
  } else if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
    return NumberStatus::NotANumber;
  }
  value = parsed == 0 ? 0.0f : parsed;
  return NumberStatus::Ok;
}


bool QuickMeasurementDecimal(std::string_view text, float& value) {
  // The text with a byte after it that ends any number.
  char bytes[32];
  if (text.size() >= sizeof bytes) return false;
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\n';
  float quick = 0;
  if (QuickDecimalAt(bytes, quick) != bytes + text.size()) return false;
  value = quick;
  return true;
}

}  // namespace hystrem
