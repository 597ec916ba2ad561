// Fuzz target: any bytes as a file, read line by line with the line scanner's fast paths
// checked against the item reader at every line start. Wherever the first pass's skipping
// takes lines, the reader must pass over the same lines to the same place and line; where
// the first pass takes an AMO line, the reader must give the same name, bytes and line;
// wherever the block scanner takes a line, the reader must read it alike: the kind, each
// number to the bit, the bytes and the line count. A difference aborts (a finding).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/item_reader.h"
#include "files/line_scanner.h"
#include "fuzz/fuzz_input.h"
#include "platform/error.h"
#include "support/line_reference.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hystrem;
  fuzzing::WriteInput(data, size);
  const std::string& path = fuzzing::InputPath();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    // `reader` takes what the scanner takes; `items` reads the same lines item by item,
    // in step with it.
    ItemReader reader(path);
    ItemReader items(path);
    bool afterReaderLine = true;
    while (!reader.atEnd()) {
      const long long offset = reader.offset();
      const long line = reader.line();
      const std::string_view lines = reader.WholeLinesAhead();
      if (const AmoLine amo = ScanAmoLine(lines); amo.taken) {
        ItemReader first(path, offset, line);
        const testing::ReferenceAmo reference = testing::ReadAmoLineByItems(first);
        Check(reference.read && reference.name == amo.name);
        Check(testing::SameUpToNuls(bytes, offset + static_cast<long long>(amo.bytes),
                                    reference.endOffset));
        Check(reference.endLine == line + 1);
      }
      const BlockLine scanned = ScanBlockLine(lines);
      // The first pass's skipping from the lines where it begins after a line the reader
      // read (checking it from every line would cost a reader per line).
      if (afterReaderLine && !lines.empty()) {
        const LinesTaken skipped = SkipLinesWithoutAmo(lines);
        Check(skipped.bytes <= lines.size());
        const long long skippedEnd = offset + static_cast<long long>(skipped.bytes);
        ItemReader skipping(path, offset, line);
        Check(testing::SkipNonAmoLinesByItems(skipping, skippedEnd));
        Check(testing::SameUpToNuls(bytes, skippedEnd, skipping.offset()));
        Check(skipping.line() == line + skipped.lines);
      }
      afterReaderLine = scanned.kind == BlockLine::Kind::Reader;
      if (afterReaderLine) {
        reader.DiscardLine();
        items.DiscardLine();
        continue;
      }
      Check(testing::SameUpToNuls(bytes, items.offset(), offset) && items.line() == line);
      const testing::ReferenceLine reference = testing::ReadBlockLineByItems(items);
      Check(reference.kind == scanned.kind);
      Check(testing::SameUpToNuls(bytes, offset + static_cast<long long>(scanned.bytes),
                                  reference.endOffset));
      Check(reference.endLine == line + 1);
      for (int i = 0; i < 4; ++i) {
        Check(std::bit_cast<std::uint32_t>(reference.values[i]) ==
              std::bit_cast<std::uint32_t>(scanned.values[i]));
      }
      reader.TakeWholeLines(scanned.bytes, 1);
    }
  } catch (const HystremError&) {
    // Only a line past the end: the walk is over.
  }
  return 0;
}
