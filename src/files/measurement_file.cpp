// The measurement file as the program reads it.
//
// A line is a list of comma-separated items; its kind is set by the first three characters
// of its first item, a to z upper-cased: AMO starts a sample's block (name, mass, note),
// REM and HIS are one point each of the remanence curve and the hysteresis loop (field,
// field uncertainty, moment, moment uncertainty), PAR lines hold saved parameters and are
// not read, and every other line is ignored. A block runs to the next AMO line.
//
// The first pass lists the AMO lines by line number; each display reopens the file, skips
// to that line and reads the block. Both passes count lines as the reader does (CR LF or a
// lone CR), and after a line's required items both skip only what is left of that line.
// For files that keep the format this is reading item by item and line by line at once.
// For files that do not, it keeps the two passes in step: an AMO line with a trailing comma
// or extra items, or a comment line without any comma, cannot shift the line numbers of
// later samples (which would load another sample's block) or swallow the line after it.
//
// The block after an AMO line is read by ReadSampleBlock (sample_block.h), which the
// sample stream of the batch run also uses: a block read in the stream, one after the
// other, is the block LoadSample reads after skipping to its line.
//
// Most lines never reach the item-by-item reading: the line scanner (line_scanner.h) takes
// the lines whose bytes prove how that reading would go (plain points, lines passed over)
// straight from the read buffer, and leaves every other line to the reader at its start.

#include "files/measurement_file.h"

#include <unordered_map>
#include <utility>

#include "files/item_reader.h"
#include "files/line_scanner.h"
#include "files/quality_line.h"
#include "files/sample_block.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {

void ReadPoint(ItemReader& reader, Curve& curve) {
  const float fieldMt = reader.ReadNumber();
  const float fieldErrorMt = reader.ReadNumber();
  const float momentUam2 = reader.ReadNumber();
  const float momentErrorUam2 = reader.ReadNumber();
  curve.AppendLoadedPoint(fieldMt, fieldErrorMt, momentUam2, momentErrorUam2);
  SkipRestOfLine(reader);
}

// The lines ahead that the line scanner proves simple: points appended, other lines passed
// over, up to the first line for the item reader (or the end of the buffer's whole lines).
void TakeSimpleBlockLines(ItemReader& reader, Sample& sample) {
  for (std::string_view lines = reader.WholeLinesAhead(); !lines.empty();
       lines = reader.WholeLinesAhead()) {
    const BlockLinesTaken taken = TakeBlockLines(lines, sample.remanence, sample.hysteresis);
    reader.TakeWholeLines(taken.bytes, taken.lines);
    if (taken.stopped) return;
  }
}

}  // namespace

std::string LineKey(const std::string& item) {
  std::string key = item.substr(0, 3);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

void SkipRestOfLine(ItemReader& reader) {
  if (!reader.lineEnded() && !reader.atEnd()) reader.DiscardLine();
}

std::string ReadSampleName(ItemReader& reader) {
  // At the very end of the file the reading fails as any item past the end does.
  if (reader.lineEnded() && !reader.atEnd()) {
    throw HystremError(reader.path(), reader.line() - 1,
                       "AMO line without the sample's name, mass and note");
  }
  return reader.ReadItem();
}

void ReadMassAndNote(ItemReader& reader, float& mass, std::string& note, std::size_t keepNote,
                     long long* noteStart) {
  const long massLine = reader.line();
  mass = reader.ReadNumber();
  if (noteStart != nullptr) *noteStart = reader.offset();
  // The line advanced: the mass ended at a line end (at the file's physical end the note
  // is read, and is missing, as any item past the end).
  note = reader.line() > massLine ? std::string() : reader.ReadItem(keepNote);
}

void ReadSampleHeaderTail(ItemReader& reader, Sample& sample) {
  ReadMassAndNote(reader, sample.mass, sample.note, kLoadedNoteBytes);
  SkipRestOfLine(reader);
}

BlockEnd ReadSampleBlock(ItemReader& reader, Sample& sample) {
  BlockEnd end;
  for (;;) {
    TakeSimpleBlockLines(reader, sample);
    if (reader.atEnd()) return end;
    const long keyLine = reader.line();
    const long long keyOffset = reader.offset();
    const std::string first = reader.ReadItem(kFirstItemBytes);
    const std::string key = LineKey(first);
    if (key == "AMO") {
      end.atSample = true;
      end.sampleLine = keyLine;
      end.sampleOffset = keyOffset;
      return end;
    }
    // A first item that is the very last item of the file is left unprocessed.
    if (reader.atEnd()) return end;
    if (key == "REM") {
      ReadPoint(reader, sample.remanence);
    } else if (key == "HIS") {
      ReadPoint(reader, sample.hysteresis);
    } else if (IsQualityKeyword(first) && !end.hasQuality) {
      end.hasQuality = true;
      end.qualityLine = keyLine;
      if (!reader.lineEnded()) end.qualityText = reader.SkipLine();
    } else if (!key.empty()) {
      SkipRestOfLine(reader);  // PAR lines and every other kind
    }
  }
}

SampleList BuildSampleList(const std::string& fileName, ReadEnd* end) {
  const OpenedFile file(fileName);
  return BuildSampleList(file, end);
}

SampleList BuildSampleList(const OpenedFile& file, ReadEnd* end) {
  ItemReader reader(file);
  SampleList list;
  while (!reader.atEnd()) {
    // Lines of other kinds are passed over whole where their first bytes leave no doubt:
    // in the buffer many at once, else one by one.
    if (const std::string_view lines = reader.WholeLinesAhead(); !lines.empty()) {
      const LinesTaken taken = SkipLinesWithoutAmo(lines);
      if (taken.bytes > 0) {
        reader.TakeWholeLines(taken.bytes, taken.lines);
        continue;
      }
      if (const AmoLine amo = ScanAmoLine(lines); amo.taken) {
        SampleEntry entry;
        entry.lineNumber = reader.line();
        entry.name = amo.name;
        list.entries.push_back(std::move(entry));
        reader.TakeWholeLines(amo.bytes, 1);
        continue;
      }
    }
    if (reader.SkipLineUnlessKey("AMO")) continue;
    const long line = reader.line();
    const std::string key = LineKey(reader.ReadItem(kFirstItemBytes));
    if (key == "AMO") {
      SampleEntry entry;
      entry.lineNumber = line;
      entry.name = ReadSampleName(reader);
      float mass = 0;  // mass and note are read again by LoadSample
      std::string note;
      ReadMassAndNote(reader, mass, note, 0);
      list.entries.push_back(std::move(entry));
      SkipRestOfLine(reader);
    } else if (!key.empty()) {
      SkipRestOfLine(reader);
    }
  }
  if (end != nullptr) *end = ReadEndOf(reader);
  return list;
}

ReadEnd ReadEndOf(ItemReader& reader) {
  ReadEnd end;
  if (!reader.atCtrlZ()) return end;
  end.ctrlZ = true;
  end.line = reader.line();
  end.offset = reader.offset();
  // A DOS end mark is often padded with more Ctrl-Z, NUL or blank bytes: only a tail that
  // holds anything else hides data.
  InputFile raw(reader.file());
  raw.SkipTo(end.offset);
  for (std::string_view bytes = raw.Buffered(); !bytes.empty(); bytes = raw.Buffered()) {
    for (const char c : bytes) {
      if (c != '\x1A' && c != '\0' && c != ' ' && c != '\r' && c != '\n') end.hidesData = true;
    }
    end.bytesAfter += static_cast<long long>(bytes.size());
    raw.Skip(bytes.size());
  }
  end.bytesAfter -= 1;  // the Ctrl-Z itself
  return end;
}

std::string UnreadTailWarning(const std::string& fileName, const ReadEnd& end) {
  return fileName + ": line " + std::to_string(end.line) +
         ": a Ctrl-Z ends the readable content here; the " + std::to_string(end.bytesAfter) +
         " bytes behind it are not read (a write-back copies them unchanged)";
}

std::vector<int> FindEntriesAgain(const SampleList& listed, const SampleList& now) {
  // For each name, the indexes in `now` in order, and how many of them were handed out.
  std::unordered_map<std::string, std::pair<std::vector<int>, std::size_t>> byName;
  for (int i = 0; i < now.count(); ++i) byName[now.entries[i].name].first.push_back(i);
  std::vector<int> found;
  found.reserve(listed.entries.size());
  for (const SampleEntry& entry : listed.entries) {
    auto& [indexes, taken] = byName[entry.name];
    found.push_back(taken < indexes.size() ? indexes[taken] : -1);
    ++taken;
  }
  return found;
}

Sample LoadSample(const std::string& fileName, const SampleEntry& entry) {
  const OpenedFile file(fileName);
  return LoadSample(file, entry);
}

Sample LoadSample(const OpenedFile& file, const SampleEntry& entry) {
  ItemReader reader(file);
  // The file is not held open between the passes; an edit in between could put another
  // line here, whose items would silently become a wrong sample.
  const auto changed = [&](long line) {
    return HystremError(reader.path(), line,
                        "The file changed since it was listed: sample \"" + entry.name +
                            "\" is no longer on this line");
  };
  Sample sample;
  long headerLine = 0;
  try {
    // The lines before it, many at once where the buffer holds them whole.
    for (long line = 1; line < entry.lineNumber;) {
      const LinesTaken taken = TakeLines(reader.WholeLinesAhead(), entry.lineNumber - line);
      if (taken.lines > 0) {
        reader.TakeWholeLines(taken.bytes, taken.lines);
        line += taken.lines;
      } else {
        reader.DiscardLine();
        ++line;
      }
    }
    headerLine = reader.line();
    if (LineKey(reader.ReadItem(kFirstItemBytes)) != "AMO") throw changed(headerLine);
    sample.name = ReadSampleName(reader);
  } catch (const HystremError& e) {
    if (e.message().rfind("The file changed", 0) == 0) throw;
    throw changed(reader.line());
  }
  if (sample.name != entry.name) throw changed(headerLine);
  ReadSampleHeaderTail(reader, sample);
  ReadSampleBlock(reader, sample);
  return sample;
}

}  // namespace hystrem
