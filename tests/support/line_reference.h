#pragma once
// What the item reader's own rules make of the lines that the line scanner takes in one go
// (files/line_scanner.h): the reference its fast paths are checked against, in the tests
// and in the fuzz target.

#include <string>
#include <string_view>

#include "files/item_reader.h"
#include "files/line_scanner.h"
#include "files/quality_line.h"
#include "files/sample_block.h"
#include "platform/error.h"

namespace hystrem::testing {

// One line of a sample's block read item by item from the reader's line start, as
// ReadSampleBlock reads it. Kind::Reader for a line that is more than one line's worth of
// block (an AMO line, the quality line, an empty first item that leaves the line open, a
// point line at the file's end) or whose reading fails.
struct ReferenceLine {
  BlockLine::Kind kind = BlockLine::Kind::Reader;
  float values[4] = {};
  long long endOffset = 0;
  long endLine = 0;
};

inline ReferenceLine ReadBlockLineByItems(ItemReader& reader) {
  ReferenceLine line;
  try {
    if (reader.atEnd()) return line;
    const std::string first = reader.ReadItem(kFirstItemBytes);
    const std::string key = LineKey(first);
    const bool point = key == "REM" || key == "HIS";
    if (key == "AMO" || IsQualityKeyword(first) || (reader.atEnd() && point)) return line;
    if (point) {
      for (float& value : line.values) value = reader.ReadNumber();
      line.kind = key == "REM" ? BlockLine::Kind::Remanence : BlockLine::Kind::Hysteresis;
    } else if (key.empty()) {
      if (!reader.lineEnded()) return line;
      line.kind = BlockLine::Kind::Passed;
    } else {
      line.kind = BlockLine::Kind::Passed;
    }
    SkipRestOfLine(reader);
  } catch (const HystremError&) {
    return {};
  }
  line.endOffset = reader.offset();
  line.endLine = reader.line();
  return line;
}

// An AMO line read item by item from the reader's line start, as the first pass reads it:
// `read` false when its key is not AMO or its reading fails.
struct ReferenceAmo {
  bool read = false;
  std::string name;
  long long endOffset = 0;
  long endLine = 0;
};

inline ReferenceAmo ReadAmoLineByItems(ItemReader& reader) {
  ReferenceAmo amo;
  try {
    if (LineKey(reader.ReadItem(kFirstItemBytes)) != "AMO") return amo;
    amo.name = ReadSampleName(reader);
    float mass = 0;
    std::string note;
    ReadMassAndNote(reader, mass, note, 0);
    SkipRestOfLine(reader);
  } catch (const HystremError&) {
    return amo;
  }
  amo.read = true;
  amo.endOffset = reader.offset();
  amo.endLine = reader.line();
  return amo;
}

// Reads line by line, as the first pass does, from the reader's line start to `endOffset`:
// false when a line there may be an AMO line (its key is AMO, or an empty first item leaves
// the line open). The reader may end past `endOffset`: see SameUpToNuls.
inline bool SkipNonAmoLinesByItems(ItemReader& reader, long long endOffset) {
  while (reader.offset() < endOffset) {
    const std::string key = LineKey(reader.ReadItem(kFirstItemBytes));
    if (key == "AMO" || (key.empty() && !reader.lineEnded())) return false;
    SkipRestOfLine(reader);
  }
  return true;
}

// The reader drops NUL bytes whenever it looks ahead, so after the same line it may stand
// at `fast` or past NULs that follow: true when `reference` is `fast` or only NULs of
// `bytes` (the file) lie between them.
inline bool SameUpToNuls(std::string_view bytes, long long fast, long long reference) {
  if (reference < fast || reference > static_cast<long long>(bytes.size())) return false;
  for (long long i = fast; i < reference; ++i) {
    if (bytes[static_cast<std::size_t>(i)] != '\0') return false;
  }
  return true;
}

}  // namespace hystrem::testing
