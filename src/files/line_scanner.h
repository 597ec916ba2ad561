#pragma once
// Fast paths over the whole lines that the item reader holds in its buffer
// (ItemReader::WholeLinesAhead). A line is taken here only when its bytes prove how the
// reader's item-by-item rules read it (no quote at an item start except a quoted item that
// ends on its line, such as the "REM" and "AMO" keys the write-back writes; no blank or tab
// where it would count; a key and numbers in their plain forms), and then gives exactly what those
// rules give; any other line is left to the reader, which stands at its start. So the
// results, errors included, are the reader's by construction.

#include <cstddef>
#include <string_view>

#include "analysis/curves/sample.h"

namespace hystrem {

// Whole lines taken: their bytes, line ends included, and how many line ends they hold.
struct LinesTaken {
  std::size_t bytes = 0;
  long lines = 0;
};

// For the first pass, from the start of `lines` (whole lines, no NUL or Ctrl-Z): the lines
// that cannot be AMO lines, which the first pass passes over whole. These are empty lines
// and lines whose first byte is no blank, tab, quote, comma, A or a, or whose first item is
// quoted, ends on the line and has a key that is not AMO: their first item's key is not AMO
// and not empty. Stops at the first other line, or at the end of `lines`.
LinesTaken SkipLinesWithoutAmo(std::string_view lines);

// That scan is written for three instruction sets, and the program takes the widest the
// processor has; the tests run each one it has.
enum class ScanWidth { Plain, Avx2, Avx512 };
bool ScanWidthAvailable(ScanWidth width);
LinesTaken SkipLinesWithoutAmo(std::string_view lines, ScanWidth width);

// An AMO line at the start of `lines` (whole lines, no NUL or Ctrl-Z) as the first pass
// reads it, when its bytes prove that reading: the key AMO in either case as the whole
// first item (bare or quoted), a name of plain bytes (no blank, tab, quote) or quoted on
// the line right before a comma, a mass in a number's form the reader takes, then the line
// end or a note (quoted only when it ends on the line) and the rest of the line.
// `taken` false for any other line.
struct AmoLine {
  bool taken = false;
  std::string_view name;
  std::size_t bytes = 0;  // the line with its line end
};
AmoLine ScanAmoLine(std::string_view lines);

// The first `count` lines of `lines` (whole lines, no NUL or Ctrl-Z), or as many as they
// hold: what skipping them one by one takes.
LinesTaken TakeLines(std::string_view lines, long count);

// The line at the start of `lines` (whole lines, no NUL or Ctrl-Z) as a sample's block
// reads it.
struct BlockLine {
  enum class Kind {
    Reader,      // not proved simple: for the item reader
    Passed,      // an empty line, or a line of another kind than AMO, REM, HIS or the
                 // quality line: the block passes over it
    // A REM or HIS point: four numbers after the key; anything after a comma behind the
    // fourth is passed over.
    Remanence,
    Hysteresis,
  };
  Kind kind = Kind::Reader;
  std::size_t bytes = 0;  // the line with its line end, unless Kind::Reader
  float values[4] = {};   // field, its uncertainty, moment, its uncertainty
};
BlockLine ScanBlockLine(std::string_view lines);

// The lines from the start of `lines` that ScanBlockLine proves simple, one after another:
// their points appended to the curves, up to the first line for the reader (then
// `stopped`) or the end of `lines`.
struct BlockLinesTaken : LinesTaken {
  bool stopped = false;
};
BlockLinesTaken TakeBlockLines(std::string_view lines, Curve& remanence, Curve& hysteresis);

}  // namespace hystrem
