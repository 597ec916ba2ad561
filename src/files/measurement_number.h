#pragma once
// The numbers of the measurement files: an optional sign, digits with an optional point (at
// least one digit), and an optional exponent introduced by E or D in either case, with an
// optional sign and at least one digit. The value is the nearest single.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hystrem {

enum class NumberStatus { Ok, NotANumber, Overflow };

// Reads `text` as such a number; the whole text must match. A value too small for single
// precision reads as 0; zero never keeps a minus sign, so "-0" is written back as 0.
NumberStatus ParseMeasurementDecimal(std::string_view text, float& value);

// The commonest texts in one pass: at most nine digits, worth at most 2^24, scaled by at
// most ten powers of ten, which one single-precision multiplication or division of exact
// operands rounds exactly as the full conversion does. For these texts `value` is what
// ParseMeasurementDecimal gives; false for any other text (valid or not), which then needs
// ParseMeasurementDecimal.
bool QuickMeasurementDecimal(std::string_view text, float& value);

// The same for the number that begins at `p`, in bytes that hold a line end (or another
// byte no number has) after it: where that text ends (at the first byte that cannot
// continue it), or nullptr when it is in none of those forms. The caller checks that the
// byte there ends the number.
[[gnu::always_inline]] inline const char* QuickDecimalAt(const char* p, float& value) {
  // Powers of ten up to 10^10 are exact singles (5^10 < 2^24).
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  // Where singles are computed in a wider format, the one rounding would be two.
  if (FLT_EVAL_METHOD != 0) return nullptr;
  const auto digit = [](char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
  };
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const char* const mantissaStart = p;
  std::uint32_t mantissa = 0;  // wraps past nine digits, which are refused below
  for (unsigned d; (d = digit(*p)) < 10; ++p) mantissa = mantissa * 10 + d;
  int scale = 0;  // digits after the point
  const bool point = *p == '.';
  if (point) {
    const char* const fraction = ++p;
    for (unsigned d; (d = digit(*p)) < 10; ++p) mantissa = mantissa * 10 + d;
    scale = static_cast<int>(p - fraction);
  }
  // One to nine digits, the point aside.
  const auto digits = static_cast<std::size_t>(p - mantissaStart) - point;
  if (digits - 1 > 8) return nullptr;
  if (const char letter = static_cast<char>(*p | 0x20); letter == 'e' || letter == 'd')
      [[unlikely]] {
    ++p;
    const bool exponentNegative = *p == '-';
    p += exponentNegative || *p == '+';
    int exponent = 0;
    const char* const exponentStart = p;
    for (unsigned d; (d = digit(*p)) < 10; ++p) {
      if (p - exponentStart == 3) return nullptr;
      exponent = exponent * 10 + static_cast<int>(d);
    }
    if (p == exponentStart) return nullptr;
    scale -= exponentNegative ? -exponent : exponent;
    if (scale < -10 || scale > 10) return nullptr;
  }
  if (mantissa > (std::uint32_t{1} << 24)) return nullptr;
  const auto exact = static_cast<float>(mantissa);
  const float scaled = scale >= 0 ? exact / kPowers[scale] : exact * kPowers[-scale];
  // Zero never keeps a minus sign.
  value = negative && mantissa != 0 ? -scaled : scaled;
  return p;
}

}  // namespace hystrem
