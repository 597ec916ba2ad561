#pragma once
// Where a reading of a measurement file may start in its middle: at a line that looks like
// an AMO line. The parallel batch cuts a file into ranges there.

#include <iosfwd>
#include <string_view>

namespace hystrem {

// Whether the bytes at `line` (a line's start) begin an AMO line as the program writes it
// or a text editor leaves it: blanks, maybe a quote, then the key in any case.
bool LooksLikeAmoLine(std::string_view line);

// A range's start: the first line at or after `from` (and before `limit`) that looks like
// an AMO line, or -1. The pass checks every start, so this needs to find a likely one only.
long long FindRangeStart(std::istream& file, long long from, long long limit);

}  // namespace hystrem
