// Number text forms. Every number the program shows or writes goes through
// StandardNumberText, which works from the exact binary value of the single: seven
// significant digits of its exact decimal value, a following digit of 5 or more rounding
// up. (printf's own rounding to seven digits would round exact ties to even, and a shortest
// round-trip form would round twice.) RoundToDecimals gives the single nearest to the
// decimal number a person would write for x rounded to n decimals.
//
// Both have a fast path, exact by the bounds below, and keep the direct method of the
// Exact... forms for the few values the bound cannot decide; a tool (bench/tools/
// check_number_text) compares them with the Exact... forms on every single.
//
// StandardNumberText: with m the magnitude (exact in double) and e its decade, the digits
// are N = floor(s + 0.5) of s = m * 10^(6 - e) in [10^6, 10^7), and 10^6 x 10^(e + 1) when
// N reaches 10^7. s is formed in double by at most three products or quotients with exact
// powers of ten (10^j is exact for j <= 22, and |6 - e| <= 52), each correctly rounded, so
// s = s_exact * (1 + d) with |d| < 3.01 x 2^-53 and |s - s_exact| < 3.4e-9. s + 0.5 and
// its whole part are exact (s < 2^24: its ulp is at most 2^-29), so N is exact unless
// s_exact lies within that bound of a half: a fraction of s + 0.5 within 2^-26 of 0 or 1
// sends the value to the exact method (about one single in 3 x 10^7, and the exact ties
// such as 1234568.5). The decade comes from the binary exponent, at most one off, and one
// step corrects it; where s lies within the bound of 10^6 or 10^7 either decade gives the
// same digits (1 and the power of ten the value rounds to).
//
// RoundToDecimals: whole = floor(|x| 10^n + 0.5) is exact (below). Its quotient by 10^n,
// q, correctly rounded to double gives d, and the single nearest to d is the single nearest
// to q unless d is a point halfway between two singles: rounding is monotone and those
// halfway points are doubles (25 significant bits), so d never passes one that q has not
// reached. When d is halfway, q equals it exactly if d x 10^n (at most 25 + 10 significant
// bits, so exact) is whole, and then both round the tie to even; otherwise the exact method
// decides. q >= 10^-4 keeps the result among the normal singles.

#include "text/number_text.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hystrem {

namespace {

// Significant digits of the text form.
constexpr int kSignificantDigits = 7;

// The exact decimal expansion of a finite, non-negative single as its digits and the
// power of ten of the first digit. to_chars with a precision rounds correctly, so asked
// for at least as many digits as the expansion has, it writes the expansion exactly,
// padded with zeros (the same digits as glibc's printf, several times faster).
struct DecimalExpansion {
  std::string digits;
  int firstDigitExponent = 0;
};

// Digits after the first that hold the whole exact expansion of a single of this
// magnitude: with m * 2^-k (m below 2^24), that is m * 5^k / 10^k, whose significant
// digits are at most those of m * 5^k, fewer than 8.23 + 0.7 k; a whole number (k <= 0)
// has at most 39. Asking for only these (instead of 120 for every number, enough for the
// deepest subnormal) gives the same digits several times faster: every number on screen
// and in the files is written through here.
int ExpansionDigits(double magnitude) {
  int binaryExponent = 0;
  std::frexp(magnitude, &binaryExponent);
  const int k = 24 - binaryExponent;
  if (k <= 0) return 40;
  const int digits = 9 + (7 * k + 9) / 10;
  return digits < 120 ? digits : 120;
}

DecimalExpansion ExactDecimal(double magnitude) {
  char buffer[160];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude,
                                     std::chars_format::scientific, ExpansionDigits(magnitude));
  *written.ptr = '\0';
  // buffer holds "d.ddd...e+XX".
  DecimalExpansion expansion;
  const char* c = buffer;
  for (; *c != 'e'; ++c) {
    if (*c != '.') expansion.digits += *c;
  }
  expansion.firstDigitExponent = static_cast<int>(std::strtol(c + 1, nullptr, 10));
  return expansion;
}

std::string NonFiniteText(float x) {
  if (std::isnan(x)) return " NaN";
  return x < 0 ? "-Inf" : " Inf";
}

std::string ExponentText(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 2) text += '0';
  return text + digits;
}

// The fast path's pieces.

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowers = 22;

// m x 10^k through at most three correctly rounded steps by exact powers (|k| <= 66).
double TimesPowerOfTen(double m, int k) {
  if (k >= 0) {
    for (; k > kExactPowers; k -= kExactPowers) m *= kPowersOfTen[kExactPowers];
    return m * kPowersOfTen[k];
  }
  for (k = -k; k > kExactPowers; k -= kExactPowers) m /= kPowersOfTen[kExactPowers];
  return m / kPowersOfTen[k];
}

// The seven significant digits of a magnitude, rounded half up (with trailing zeros), and
// the power of ten of the first.
struct SevenDigits {
  char digits[kSignificantDigits];
  int firstExponent = 0;
};

// n below 10^7 as seven digits, two at a time.
void SetDigits(std::uint32_t n, SevenDigits& seven) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const std::uint32_t rest = n % 1'000'000;
  seven.digits[0] = static_cast<char>('0' + n / 1'000'000);
  std::memcpy(seven.digits + 1, kPairs + 2 * (rest / 10'000), 2);
  std::memcpy(seven.digits + 3, kPairs + 2 * (rest / 100 % 100), 2);
  std::memcpy(seven.digits + 5, kPairs + 2 * (rest % 100), 2);
}

// False where the value lies too near a tie for the bound.
bool FastSevenDigits(double magnitude, SevenDigits& seven) {
  // magnitude in [2^(b - 1), 2^b); floor((b - 1) x log10(2)), 78913 / 2^18 a little below
  // log10(2): the decade or one off.
  const int b = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF) - 1022;
  int decade = ((b - 1) * 78913) >> 18;
  double s = TimesPowerOfTen(magnitude, kSignificantDigits - 1 - decade);
  if (s >= 1e7) {
    ++decade;
    s = TimesPowerOfTen(magnitude, kSignificantDigits - 1 - decade);
  } else if (s < 1e6) {
    --decade;
    s = TimesPowerOfTen(magnitude, kSignificantDigits - 1 - decade);
  }
  const double up = s + 0.5;
  const auto whole = static_cast<std::uint32_t>(up);  // up > 0: the floor
  const double fraction = up - static_cast<double>(whole);
  constexpr double kNearTie = 0x1p-26;
  if (fraction < kNearTie || fraction > 1 - kNearTie) return false;
  if (whole >= 10'000'000) {
    SetDigits(1'000'000, seven);
    seven.firstExponent = decade + 1;
  } else {
    SetDigits(whole, seven);
    seven.firstExponent = decade;
  }
  return true;
}

// The same digits from the exact decimal expansion, as ExactStandardNumberText forms them.
void ExactSevenDigits(double magnitude, SevenDigits& seven) {
  char buffer[160];
  const int precision = ExpansionDigits(magnitude);
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                     std::chars_format::scientific, precision);
  // buffer holds "d.ddd...e+XX", at least nine digits after the point.
  seven.digits[0] = buffer[0];
  std::memcpy(seven.digits + 1, buffer + 2, kSignificantDigits - 1);
  const char* e = buffer + 2 + precision;
  int exponent = 0;
  std::from_chars(e + 2, written.ptr, exponent);
  seven.firstExponent = e[1] == '-' ? -exponent : exponent;
  if (buffer[kSignificantDigits + 1] >= '5') {
    int i = kSignificantDigits - 1;
    for (; i >= 0 && seven.digits[i] == '9'; --i) seven.digits[i] = '0';
    if (i >= 0) {
      ++seven.digits[i];
    } else {
      seven.digits[0] = '1';  // all nines carried over: the next power of ten
      ++seven.firstExponent;
    }
  }
}

char* Put(char* out, const char* text, std::size_t size) {
  std::memcpy(out, text, size);
  return out + size;
}

// The sign position ("-", or a blank where `blank`), then the magnitude's text.
char* WriteText(float x, char* out, bool blank) {
  if (x < 0) {  // not -0 and not NaN, as the exact form
    *out++ = '-';
  } else if (blank) {
    *out++ = ' ';
  }
  if (!std::isfinite(x)) return Put(out, std::isnan(x) ? "NaN" : "Inf", 3);
  if (x == 0) {
    *out++ = '0';
    return out;
  }
  const double magnitude = std::fabs(static_cast<double>(x));
  SevenDigits seven;
  if (!FastSevenDigits(magnitude, seven)) ExactSevenDigits(magnitude, seven);
  const char* digits = seven.digits;
  int k = kSignificantDigits;  // digits without trailing zeros
  while (k > 1 && digits[k - 1] == '0') --k;

  const int e = seven.firstExponent - (k - 1);  // power of ten of the last digit
  const int p = k + e;                          // digits in front of the decimal point
  if (e >= -7 && p <= 7) {
    if (p <= 0) {
      *out++ = '.';
      for (int i = 0; i < -p; ++i) *out++ = '0';
      return Put(out, digits, static_cast<std::size_t>(k));
    }
    if (p < k) {
      out = Put(out, digits, static_cast<std::size_t>(p));
      *out++ = '.';
      return Put(out, digits + p, static_cast<std::size_t>(k - p));
    }
    out = Put(out, digits, static_cast<std::size_t>(k));
    for (int i = k; i < p; ++i) *out++ = '0';
    return out;
  }
  *out++ = digits[0];
  if (k > 1) {
    *out++ = '.';
    out = Put(out, digits + 1, static_cast<std::size_t>(k - 1));
  }
  const int exponent = p - 1;  // |exponent| <= 45 for a single
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int size = exponent < 0 ? -exponent : exponent;
  *out++ = static_cast<char>('0' + size / 10);
  *out++ = static_cast<char>('0' + size % 10);
  return out;
}

// Whether d (a normal single's magnitude) lies halfway between two singles: its 24 bits
// after the first then a one, and nothing after.
bool HalfwayBetweenSingles(double d) {
  constexpr std::uint64_t kBelowSingle = (std::uint64_t{1} << 29) - 1;
  return (std::bit_cast<std::uint64_t>(d) & kBelowSingle) == std::uint64_t{1} << 28;
}

}  // namespace

std::string ExactStandardNumberText(float x) {
  if (!std::isfinite(x)) return NonFiniteText(x);
  std::string text = x < 0 ? "-" : " ";

  // D: the magnitude's digits rounded to seven significant digits, half up, without
  // trailing zeros; firstExponent: the power of ten of D's first digit.
  std::string digits = "0";
  int firstExponent = 0;
  const double magnitude = std::fabs(static_cast<double>(x));
  if (magnitude != 0) {
    const DecimalExpansion exact = ExactDecimal(magnitude);
    digits = exact.digits.substr(0, kSignificantDigits);
    firstExponent = exact.firstDigitExponent;
    if (exact.digits[kSignificantDigits] >= '5') {
      int i = kSignificantDigits - 1;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // All nines carried over: the value becomes the next power of ten.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++firstExponent;
      }
    }
    digits.erase(digits.find_last_not_of('0') + 1);
  }

  const int k = static_cast<int>(digits.size());
  const int e = firstExponent - (k - 1);  // power of ten of the last digit
  const int p = k + e;                    // digits in front of the decimal point
  if (e >= -7 && p <= 7) {
    if (p <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-p), '0');
      text += digits;
    } else if (p < k) {
      text += digits.substr(0, static_cast<std::size_t>(p));
      text += '.';
      text += digits.substr(static_cast<std::size_t>(p));
    } else {
      text += digits;
      text.append(static_cast<std::size_t>(p - k), '0');
    }
  } else {
    text += digits[0];
    if (k > 1) {
      text += '.';
      text += digits.substr(1);
    }
    text += 'E';
    text += ExponentText(p - 1);
  }
  return text;
}

float ExactRoundToDecimals(float x, int n) {
  assert(n >= 0 && n <= 4);
  if (!std::isfinite(x)) return x;
  const double scale = std::pow(10.0, n);  // exact for n = 0 to 4
  // |x| * 10^n is exact in double (24 + 14 bits), so floor(... + 0.5) rounds the exact
  // product, halves away from zero.
  const double whole = std::floor(std::fabs(static_cast<double>(x)) * scale + 0.5);
  if (whole == 0) return 0.0f;  // a negative x that rounds to zero gives zero, never -0

  // The whole number is written with all its digits, also past 10^7 where its seven-digit
  // text form would lose digits: the result then stays x rounded to n decimals (read back
  // as the nearest single) instead of a point put into an exponent text.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  std::string text = x < 0 ? "-000000000" : "000000000";
  text += digits;
  text.insert(text.end() - n, '.');
  return std::strtof(text.c_str(), nullptr);
}

int DecimalsForUncertainty(float u) {
  // Without a positive uncertainty the logarithm has no value; four decimals then show
  // the value as finely as any line does, with "±0".
  if (!(u > 0)) return 4;
  const double d = std::floor(-std::log(static_cast<double>(u)) / std::log(10.0)) + 1;
  if (d < 0) return 0;  // also u = +inf
  if (d > 4) return 4;
  return static_cast<int>(d);
}

std::string ResultLineText(const std::string& label, float value, float u, int decimals,
                           const std::string& suffix) {
  return label + NumberText(RoundToDecimals(value, decimals)) + "\xF1" +
         NumberText(RoundToDecimals(u, decimals)) + suffix;
}

char* WriteStandardNumberText(float x, char* out) { return WriteText(x, out, true); }

char* WriteNumberText(float x, char* out) { return WriteText(x, out, false); }

std::string StandardNumberText(float x) {
  char text[kNumberTextMost];
  return std::string(text, WriteStandardNumberText(x, text));
}

std::string NumberText(float x) {
  char text[kNumberTextMost];
  return std::string(text, WriteNumberText(x, text));
}

void AppendNumberText(float x, std::string& text) {
  char number[kNumberTextMost];
  text.append(number, WriteNumberText(x, number));
}

std::string GeneralNumberText(double x, int significant, bool keepZeros) {
  // to_chars with a precision writes as printf does in the C locale (correctly rounded, ties
  // of the exact binary value to even), and "%#g"'s choice between its two forms follows the
  // exponent of the scientific form.
  char text[400];
  if (significant < 1) significant = 1;
  if (!keepZeros || !std::isfinite(x)) {
    const auto general = std::to_chars(text, text + sizeof text, x, std::chars_format::general,
                                       significant);
    return std::string(text, general.ptr);
  }
  const auto scientific = std::to_chars(text, text + sizeof text, x,
                                        std::chars_format::scientific, significant - 1);
  const char* e = scientific.ptr;
  while (*--e != 'e') {
  }
  int exponent = 0;
  std::from_chars(e + 2, scientific.ptr, exponent);
  if (e[1] == '-') exponent = -exponent;
  if (exponent == significant && text[x < 0 ? 1 : 0] == '1') {
    // The f form's digits rounded up into the next decade (99.96 to 2 digits): glibc then
    // writes the e form with no digit after the point. Which it was shows in the first
    // digit of the exact expansion (a 9, not the 1 of the rounded form).
    char exact[800];
    std::to_chars(exact, exact + sizeof exact, std::fabs(x), std::chars_format::scientific, 770);
    if (exact[0] == '9') {
      const auto carried = std::to_chars(text, text + sizeof text, x,
                                         std::chars_format::scientific, 0);
      return std::string(text, carried.ptr);
    }
  }
  if (exponent < -4 || exponent >= significant) return std::string(text, scientific.ptr);
  const auto fixed = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed,
                                   significant - 1 - exponent);
  return std::string(text, fixed.ptr);
}

float RoundToDecimals(float x, int n) {
  assert(n >= 0 && n <= 4);
  if (!std::isfinite(x)) return x;
  const double scale = kPowersOfTen[n];
  // As ExactRoundToDecimals: |x| * 10^n is exact in double, floor(... + 0.5) rounds it.
  const double whole = std::floor(std::fabs(static_cast<double>(x)) * scale + 0.5);
  if (whole == 0) return 0.0f;
  const double d = whole / scale;
  if (HalfwayBetweenSingles(d) && d * scale != whole) return ExactRoundToDecimals(x, n);
  const auto rounded = static_cast<float>(d);
  return x < 0 ? -rounded : rounded;
}

}  // namespace hystrem
