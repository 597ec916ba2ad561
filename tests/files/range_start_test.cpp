// Where the parallel batch may start a range: the next line that looks like an AMO line,
// found across line-end kinds, window edges and the range's limit.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "files/range_start.h"

namespace hystrem {
namespace {

TEST(RangeStart, WhatLooksLikeAnAmoLine) {
  const struct {
    std::string_view line;
    bool amo;
    const char* why;
  } kCases[] = {
      {"AMO 1.5", true, "as the program writes it"},
      {"  amo", true, "blanks first, any case"},
      {"\t\"Amo\"", true, "a tab and a quote first"},
      {"\" AMO", false, "a blank after the quote"},
      {"AM", false, "too short for the key"},
      {"XAMO", false, "the key not at the start"},
      {"   ", false, "blanks only"},
      {"", false, "nothing"},
  };
  for (const auto& c : kCases) EXPECT_EQ(LooksLikeAmoLine(c.line), c.amo) << c.why;
}

// Lines of digits, never taken for an AMO line; 40 bytes each with CR LF.
std::string Points(int lines, const char* end = "\r\n") {
  std::string text;
  for (int i = 0; i < lines; ++i) text += std::string(38, '1') + end;
  return text;
}

TEST(RangeStart, TheFirstAmoLineAtOrAfterTheStartAndBeforeTheLimit) {
  const std::string head = Points(3);                         // 120 bytes
  const std::string text = head + "AMO 2\r\n" + Points(3) + "amo 3\r\n" + Points(3);
  const long long second = static_cast<long long>(head.size());
  const long long third = second + 7 + 120;
  const auto find = [&text](long long from, long long limit) {
    std::istringstream in(text);
    return FindRangeStart(in, from, limit);
  };
  const long long size = static_cast<long long>(text.size());
  EXPECT_EQ(find(1, size), second) << "from inside the first line";
  EXPECT_EQ(find(second, size), second) << "from the AMO line's own first byte";
  EXPECT_EQ(find(second + 1, size), third) << "from just inside it";
  EXPECT_EQ(find(1, second), -1) << "the AMO line at the limit belongs to the next range";
  EXPECT_EQ(find(1, second + 1), second);
  EXPECT_EQ(find(third + 1, size), -1) << "none after the last";
}

TEST(RangeStart, EveryLineEndKindAndLinesLongerThanTheFirstWindow) {
  // A 30 KB line outgrows the first 8 KB window; the AMO line after it is still found.
  const std::string longLine = std::string(30 * 1024, '7') + "\n";
  for (const char* end : {"\r\n", "\n", "\r"}) {
    const std::string before = Points(2, end) + longLine;
    const std::string text = before + "AMO 9" + end + Points(2, end);
    std::istringstream in(text);
    EXPECT_EQ(FindRangeStart(in, 1, static_cast<long long>(text.size())),
              static_cast<long long>(before.size()))
        << "line end " << (end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
  }
}

}  // namespace
}  // namespace hystrem
