// The saved results and their write-back into the measurement file.
//
// Key G appends one record to the ResultsFile "HYSTREM.$$1" in the current directory: the
// sample's name, twelve numbers (K0, Ksat, and the saturated fraction's Hcr, Hc, Mrs, Ms,
// each followed by its uncertainty, already rounded by the analysis), and the real path of
// the measurement file it was saved from. The file survives an interrupted run; its records
// wait there for their own file's next finish. Records of an older form without the path are
// still read, and merged into whichever file is finished, as they always were.
//
// The finish reads every record first, takes those of its file grouped by sample name, and
// then streams the measurement file line by line into a replacement beside it: each AMO
// line is rewritten in the program's own form and followed by one PAR line for every record
// of that exact name, in record order; the PAR lines of those samples are dropped, all other
// lines keep their bytes behind a quoted first item, and whatever a Ctrl-Z hides at the end
// is copied through unchanged. Only when the whole new content is on the disk does it
// replace the measurement file, in one rename; only then does the ResultsFile lose the
// merged records (it keeps those of other files, or goes). So whatever fails, or wherever
// the program is killed, the measurement file holds either its old bytes with every record
// still in the ResultsFile, or the merged bytes. Merging the same records again gives the
// same bytes, so a run killed between the rename and the update of the ResultsFile loses
// nothing either. Both files are locked meanwhile, so two runs never interleave.

#include "files/results_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "text/number_text.h"
#include "files/item_reader.h"
#include "files/line_scanner.h"
#include "files/sample_block.h"
#include "files/written_text.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {

constexpr int kRecordNumbers = 12;

// testing::ReadEveryLineItemByItem
bool everyLineItemByItem = false;

// The saved susceptibilities are in units of 1E-8 m3/kg; the PAR line gives them in m3/kg.
// The product is formed in double from the single read back and rounded once.
float Susceptibility(float valueE8) {
  return static_cast<float>(static_cast<double>(valueE8) / 1e8);
}

// The PAR line of one record, as read back: the twelve numbers, appended to `line`.
void AppendParLine(const float (&n)[kRecordNumbers], std::string& line) {
  const auto pair = [&line](std::string_view label, float value, float error) {
    line += ",\"";
    line += label;
    line += "\",";
    AppendNumberText(value, line);
    line += ',';
    AppendNumberText(error, line);
  };
  line += "\"PAR\"";
  pair("K0", Susceptibility(n[0]), Susceptibility(n[1]));
  pair("KSAT", Susceptibility(n[2]), Susceptibility(n[3]));
  static constexpr const char* kLabels[] = {"HCR", "HC", "MRS", "MS"};
  for (int i = 0; i < 4; ++i) pair(kLabels[i], n[4 + 2 * i], n[5 + 2 * i]);
  line += kLineEnd;
}

// The measurement file a record belongs to: its real path (links and "." resolved, so two
// names of one file are one identity), written so that it is always one quoted item: "%",
// the double quote and control bytes as %XX.
std::string FileIdentity(const std::string& fileName) {
  std::string path = RealPath(fileName);
  std::string identity;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '%' || byte == '"' || byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      identity += '%';
      identity += kHex[byte >> 4];
      identity += kHex[byte & 15];
    } else {
      identity += c;
    }
  }
  return identity;
}

// The path a record's identity names (FileIdentity undone).
std::string PathOfIdentity(const std::string& identity) {
  std::string path;
  const auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (std::size_t i = 0; i < identity.size(); ++i) {
    if (identity[i] == '%' && i + 2 < identity.size() && hex(identity[i + 1]) >= 0 &&
        hex(identity[i + 2]) >= 0) {
      path += static_cast<char>(hex(identity[i + 1]) * 16 + hex(identity[i + 2]));
      i += 2;
    } else {
      path += identity[i];
    }
  }
  return path;
}

// Whose a record is, for the finish of one measurement file.
enum class Owner { OldForm, Own, Moved, Other };

// Tells the records of one finish apart: the file's own (by its real path now, or as the
// run opened it), and records saved from a path where nothing is any more whose file name
// is this file's (the file moved with its folder), which are merged for the samples it
// holds.
class Owners {
 public:
  Owners(const std::string& fileName, const RecordOwner* owner)
      : identity_(FileIdentity(fileName)),
        opened_(owner != nullptr ? owner->identity : identity_),
        fileName_(FileNameOf(RealPath(fileName))) {}

  Owner Of(const std::string& identity) {
    if (identity.empty()) return Owner::OldForm;
    if (identity == identity_ || identity == opened_) return Owner::Own;
    const auto known = moved_.find(identity);
    if (known != moved_.end()) return known->second ? Owner::Moved : Owner::Other;
    const std::string path = PathOfIdentity(identity);
    const bool moved = FileNameOf(path) == fileName_ && !FileExists(path);
    moved_.emplace(identity, moved);
    return moved ? Owner::Moved : Owner::Other;
  }

 private:
  std::string identity_, opened_, fileName_;
  std::unordered_map<std::string, bool> moved_;  // identities looked at: moved or not
};

struct Record {
  std::string name;
  float numbers[kRecordNumbers] = {};
  std::string identity;  // empty: the old form, which names no file
};

std::string RecordLine(const Record& r) {
  std::string line = TextItem(r.name);
  for (const float x : r.numbers) {
    line += ',';
    line += NumberText(x);
  }
  if (!r.identity.empty()) {
    line += ',';
    line += TextItem(r.identity);
  }
  return line + std::string(kLineEnd);
}

// A first item or a note longer than this is not held: its bytes are copied as they stand
// in the file (they read back the same), so a line of any length costs no memory.
constexpr std::size_t kHeldItem = 1 << 20;

// True when the first three bytes of `item` are the letters `key` (upper case) in either
// case, as LineKey tells.
inline bool HasKey(std::string_view item, const char (&key)[4]) {
  // For a letter, setting the case bit matches it and only its other case.
  const auto same = [&](std::size_t i) { return (item[i] | 0x20) == (key[i] | 0x20); };
  return item.size() >= 3 && same(0) && same(1) && same(2);
}

// An item at the start of `text` (one line's bytes without its line end, with no NUL or
// Ctrl-Z) that the item reader reads as the bytes it shows and that TextItem writes
// between quotes: quoted, with its closing quote right before a comma or the line's end;
// or bare, without a quote and without a blank or tab in front or a blank behind. Gives
// the item's text and the index just past it (its comma, or text.size()).
[[gnu::always_inline]] inline bool PlainItem(std::string_view text, std::string_view& item,
                                             std::size_t& end) {
  const char* const begin = text.data();
  const char* const stop = begin + text.size();
  if (begin != stop && *begin == '"') {
    const char* close = begin + 1;
    while (close != stop && *close != '"') ++close;
    if (close == stop) return false;  // the item goes on past the line
    end = static_cast<std::size_t>(close - begin) + 1;
    if (end < text.size() && text[end] != ',') return false;
    item = text.substr(1, end - 2);
    return true;
  }
  const char* at = begin;
  while (at != stop && *at != ',' && *at != '"') ++at;
  if (at != stop && *at == '"') return false;
  if (at != begin && (*begin == ' ' || *begin == '\t' || at[-1] == ' ')) return false;
  end = static_cast<std::size_t>(at - begin);
  item = text.substr(0, end);
  return true;
}

// A number in the plainest of the forms the item reader takes (an optional minus, digits
// with an optional point, an optional E exponent of up to four digits), which it hands to
// from_chars as it stands: the value is the one ReadNumber gives. False for anything else,
// a value out of range included.
bool PlainNumber(std::string_view text, float& value) {
  const auto digits = [&text](std::size_t i) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i;
  };
  std::size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
  const std::size_t mantissa = i;
  i = digits(i);
  bool anyDigit = i > mantissa;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = i + 1;
    i = digits(fraction);
    anyDigit = anyDigit || i > fraction;
  }
  if (!anyDigit) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    i = digits(exponent);
    if (i == exponent || i - exponent > 4) return false;
  }
  if (i != text.size()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  if (value == 0) value = 0.0f;  // zero never keeps a minus sign
  return true;
}

// Hands the lines at the start of `lines` (whole lines with no NUL or Ctrl-Z, as
// ItemReader::WholeLinesAhead gives them) to `take(line, length, crLf)` (the line's bytes
// with its line end, their length without it, whether the end is CR LF) for as long as it
// takes them; returns what it took, for ItemReader::TakeWholeLines. A line longer than an
// item the write-back holds is left to the item reader.
template <typename Take>
LinesTaken TakePlainLines(std::string_view lines, Take take) {
  const std::size_t size = lines.size();
  const auto find = [&lines, size](char c, std::size_t from) {
    const void* at = std::memchr(lines.data() + from, c, size - from);
    return at == nullptr ? size
                         : static_cast<std::size_t>(static_cast<const char*>(at) - lines.data());
  };
  // The next CR and the next LF, each looked for again only once a line passed it, so that
  // a file of one kind of line end is not searched to the end for the other on every line.
  std::size_t nextCr = find('\r', 0), nextLf = find('\n', 0);
  LinesTaken taken;
  std::size_t& pos = taken.bytes;
  while (pos < size) {
    if (nextCr < pos) nextCr = find('\r', pos);
    if (nextLf < pos) nextLf = find('\n', pos);
    const std::size_t end = std::min(nextCr, nextLf);
    if (end == size || end - pos > kHeldItem) break;
    std::size_t next = end + 1;
    if (lines[end] == '\r' && next < size && lines[next] == '\n') ++next;
    if (!take(lines.substr(pos, next - pos), end - pos, next - end == 2)) break;
    pos = next;
    ++taken.lines;
  }
  return taken;
}

[[noreturn]] void ThrowDamaged(long line, const std::string& what) {
  throw HystremError(kResultsFileName, line,
                     "Damaged record (" + what +
                         "): a record is a name, twelve numbers and the file it was saved "
                         "from, on one line; nothing was changed. Mend or delete line " +
                         std::to_string(line) + " of " + kResultsFileName +
                         " and finish again; the other records are kept");
}

// A reading error inside a record (past the end, a text where a number belongs) reported
// as a damaged record on the record's line.
template <typename Read>
auto Guarded(long recordLine, Read read) {
  try {
    return read();
  } catch (const HystremError& e) {
    ThrowDamaged(recordLine, e.message());
  }
}

// One record's line (without its line end) when all of it is plain (PlainItem,
// PlainNumber), read as the item reader reads it; false for any other line, which is left
// to the item reader.
bool TakePlainRecord(std::string_view rest, std::vector<Record>& records) {
  if (rest.empty()) return true;  // a blank line
  std::string_view item;
  std::size_t end = 0;
  if (!PlainItem(rest, item, end) || end == rest.size()) return false;
  Record record;
  record.name = item;
  for (float& number : record.numbers) {
    if (end == rest.size()) return false;
    rest.remove_prefix(end + 1);
    end = std::min(rest.find(','), rest.size());
    if (!PlainNumber(rest.substr(0, end), number)) return false;
  }
  if (end < rest.size()) {
    rest.remove_prefix(end + 1);
    if (!PlainItem(rest, item, end) || end < rest.size() || item.empty() ||
        item.front() != '/') {
      return false;
    }
    record.identity = item;
  }
  records.push_back(std::move(record));
  return true;
}

// Every record of the ResultsFile in file order. Blank lines are passed over; anything
// else that is not a name followed by twelve numbers (and the file's identity) on one line
// stops the write-back before any file is touched.
std::vector<Record> ReadRecords() {
  std::vector<Record> records;
  if (!FileExists(kResultsFileName)) return records;
  ItemReader reader(kResultsFileName);
  while (!reader.atEnd()) {
    if (!everyLineItemByItem) {
      const LinesTaken taken = TakePlainLines(
          reader.WholeLinesAhead(), [&records](std::string_view line, std::size_t length, bool) {
            return TakePlainRecord(line.substr(0, length), records);
          });
      if (taken.bytes > 0) {
        reader.TakeWholeLines(taken.bytes, taken.lines);
        continue;
      }
    }
    const long recordLine = reader.line();
    Record record;
    record.name = Guarded(recordLine, [&] { return reader.ReadItem(); });
    if (reader.lineEnded()) {
      if (record.name.empty()) continue;  // a blank line
      ThrowDamaged(recordLine, "no numbers after the name");
    }
    for (float& number : record.numbers) {
      if (reader.lineEnded()) ThrowDamaged(recordLine, "fewer than twelve numbers");
      number = Guarded(recordLine, [&] { return reader.ReadNumber(); });
    }
    if (!reader.lineEnded()) {
      // The file a record belongs to is an absolute path; anything else is a thirteenth
      // number or worse.
      record.identity = Guarded(recordLine, [&] { return reader.ReadItem(); });
      if (record.identity.empty() || record.identity.front() != '/' || !reader.lineEnded()) {
        ThrowDamaged(recordLine, "more than twelve numbers");
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

// The record that key G saves for a parameter set (no file named yet). A number that has no
// value (an analysis that divided by a zero difference) is saved as 0, the program's "not
// found": its text would not read back as a number, and one such record would stop every
// later write-back.
Record RecordOf(const ParameterSet& p) {
  Record r;
  r.name = p.name;
  int i = 0;
  for (const float x : {p.k0, p.k0Error, p.kSat, p.kSatError, p.hcrSat, p.hcrSatError,
                        p.hcSat, p.hcSatError, p.mrsSat, p.mrsSatError, p.msSat,
                        p.msSatError}) {
    r.numbers[i++] = std::isfinite(x) ? x : 0.0f;
  }
  return r;
}

// A batch run's parameter set as a record, with the numbers as reading the saved record
// back would give them, so the PAR lines are those of G and F.
Record FreshRecord(const ParameterSet& p) {
  Record r = RecordOf(p);
  for (float& x : r.numbers) {
    // from_chars and strtof both give the nearest single to the text.
    char text[kNumberTextMost + 1];
    char* const end = WriteNumberText(x, text);
    const auto read = std::from_chars(text, end, x, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != end) {
      *end = '\0';
      x = std::strtof(text, nullptr);
    }
  }
  return r;
}

// Streams the measurement file into `out` with the records merged; `placed` gets the names
// whose PAR lines found their sample.
//
// Most lines are taken whole from the item reader's buffer (ItemReader::WholeLinesAhead):
// a line that begins with a plain item (PlainItem) and a comma comes out as reading it item
// by item would give it (the first item quoted, the rest as it stands, a CR LF at the end),
// and a run of lines already in that form is copied in one piece. An AMO line is taken so
// when its name, mass and note are as plain. Every other line the item reader reads item
// by item, from where it stands; so the result is the same by construction.
class Merge {
 public:
  Merge(const OpenedFile& file,
        const std::unordered_map<std::string, std::string>& parLinesByName,
        std::unordered_set<std::string>& placed)
      : file_(file), in_(file), parLinesByName_(parLinesByName), placed_(placed) {}

  void Run(AtomicReplacement& out) {
    out_ = &out;
    while (!in_.atEnd()) {
      if (!everyLineItemByItem) {
        const LinesTaken taken = TakePlainLines(
            in_.WholeLinesAhead(), [this](std::string_view line, std::size_t length, bool crLf) {
              return TakeLine(line, length, crLf) != Outcome::Slow;
            });
        EmitHeld();  // what it holds lies in the reader's buffer
        if (taken.bytes > 0) {
          in_.TakeWholeLines(taken.bytes, taken.lines);
          continue;
        }
      }
      MergeLine();
    }
    CopyTail();
    EmitHeld();
    Flush();
  }

 private:
  enum class Outcome { Same, Written, Slow };

  // One line (its bytes with the line end, the length without it) that holds no NUL or
  // Ctrl-Z.
  Outcome TakeLine(std::string_view line, std::size_t length, bool crLf) {
    const std::string_view content = line.substr(0, length);
    if (content.empty()) {  // a blank line
      if (crLf) {
        Hold(line);
        return Outcome::Same;
      }
      Emit(kLineEnd);
      return Outcome::Written;
    }
    std::string_view first;
    std::size_t end = 0;
    if (!PlainItem(content, first, end) || end == content.size()) return Outcome::Slow;
    if (HasKey(first, "AMO")) return TakeSampleLine(first, content.substr(end + 1));
    if (blockGetsRecords_ && first.size() == 3 && HasKey(first, "PAR")) {
      return Outcome::Written;  // replaced by the sample's records
    }
    if (content.front() == '"' && crLf) {
      Hold(line);  // already in the program's form
      return Outcome::Same;
    }
    // The line with its first item between quotes (a quoted one is already) and a CR LF.
    const bool bare = content.front() != '"';
    const std::size_t size = content.size() + (bare ? 2 : 0) + kLineEnd.size();
    if (size > kBlockBytes) {
      if (bare) Emit("\"");
      Emit(content.substr(0, end));
      if (bare) Emit("\"");
      Emit(content.substr(end));
      Emit(kLineEnd);
      return Outcome::Written;
    }
    char* to = Room(size);
    if (bare) {
      *to++ = '"';
      std::memcpy(to, content.data(), end);
      to += end;
      *to++ = '"';
      std::memcpy(to, content.data() + end, content.size() - end);
      to += content.size() - end;
    } else {
      std::memcpy(to, content.data(), content.size());
      to += content.size();
    }
    std::memcpy(to, kLineEnd.data(), kLineEnd.size());
    used_ += size;
    return Outcome::Written;
  }

  // An AMO line after its first item, as MergeLine writes it.
  Outcome TakeSampleLine(std::string_view first, std::string_view rest) {
    std::string_view name, note;
    std::size_t end = 0;
    if (!PlainItem(rest, name, end) || end == rest.size()) return Outcome::Slow;
    rest.remove_prefix(end + 1);
    const std::size_t massEnd = rest.find(',');
    float mass = 0;
    if (massEnd == std::string_view::npos || !PlainNumber(rest.substr(0, massEnd), mass)) {
      return Outcome::Slow;
    }
    rest.remove_prefix(massEnd + 1);
    if (!PlainItem(rest, note, end)) return Outcome::Slow;
    Emit("\"");
    Emit(first);
    Emit("\",\"");
    Emit(name);
    Emit("\",");
    Emit(NumberText(mass));
    Emit(",\"");
    Emit(note);
    Emit("\"");
    if (end < rest.size()) Emit(rest.substr(end));  // the comma and the items beyond
    Emit(kLineEnd);
    FoundSample(std::string(name));
    return Outcome::Written;
  }

  // The PAR lines of the records of the sample whose AMO line was just written.
  void FoundSample(const std::string& name) {
    const auto found = parLinesByName_.find(name);
    blockGetsRecords_ = found != parLinesByName_.end();
    if (blockGetsRecords_) {
      Emit(found->second);
      if (!placed_.insert(name).second) shared_.insert(name);
    }
  }

 public:
  // The names whose records went under more than one sample (several AMO lines of one name).
  const std::set<std::string>& shared() const { return shared_; }

 private:

  // The file's bytes from `from` on, as they stand, through a second reader of the file.
  InputFile& Raw(long long from) {
    if (!raw_) raw_.emplace(file_);
    raw_->SkipTo(from);
    return *raw_;
  }

  // A Ctrl-Z before the physical end hides what follows it from every reading; the bytes
  // from it on are the user's all the same and go through unchanged.
  void CopyTail() {
    if (!in_.atCtrlZ()) return;
    InputFile& raw = Raw(in_.offset());
    for (std::string_view bytes = raw.Buffered(); !bytes.empty(); bytes = raw.Buffered()) {
      Emit(bytes);
      raw.Skip(bytes.size());
    }
  }

  // Copies the bytes [from, to) of the file as they stand: an item too long to hold, with
  // the comma or line end that ended it. False when they ended the line (a line end is
  // added for the file's last line, which has none).
  bool CopyAsInFile(long long from, long long to, bool endedLine) {
    char last = 0;
    InputFile& raw = Raw(from);
    for (long long left = to - from; left > 0;) {
      const std::string_view bytes = raw.Buffered();
      if (bytes.empty()) break;
      const std::size_t n = static_cast<std::size_t>(
          std::min<long long>(left, static_cast<long long>(bytes.size())));
      Emit(bytes.substr(0, n));
      last = bytes[n - 1];
      raw.Skip(n);
      left -= static_cast<long long>(n);
    }
    if (!endedLine) return true;
    if (last != '\r' && last != '\n') Emit(kLineEnd);
    return false;
  }

  // One line (with any line ends inside its quoted items) read item by item.
  void MergeLine() {
    ItemReader& in = in_;
    // What is left of the current line, copied as it is read; an item that ended its line
    // leaves nothing, and the line after it must not be taken as its rest.
    const auto copyRestOfLine = [&] {
      if (!in.lineEnded() && !in.atEnd()) in.CopyLine(sink_);
    };
    const long long lineStart = in.offset();
    const std::string first = in.ReadItem(kHeldItem);
    const long long firstEnd = in.offset();
    const bool firstCut = in.itemCut();
    const bool firstEndedLine = in.lineEnded();
    // The first item and the comma after it, in the program's form or, for one too long
    // to hold, as the file has them; false when that copy already ended the line.
    const auto writeFirst = [&]() -> bool {
      if (!firstCut) {
        Emit(TextItem(first) + ",");
        return true;
      }
      return CopyAsInFile(lineStart, firstEnd, firstEndedLine);
    };
    const std::string key = LineKey(first);
    if (key == "AMO") {
      const std::string name = ReadSampleName(in);
      float mass = 0;
      std::string note;
      long long noteStart = 0;
      ReadMassAndNote(in, mass, note, kHeldItem, &noteStart);
      const bool noteCut = in.itemCut();
      writeFirst();
      Emit(TextItem(name) + "," + NumberText(mass) + ",");
      // Items beyond the note (which the loader passes over) are kept as they stand.
      if (!noteCut) {
        Emit(TextItem(note));
        if (!in.lineEnded()) Emit(",");
      }
      if (!noteCut || CopyAsInFile(noteStart, in.offset(), in.lineEnded())) {
        copyRestOfLine();
        Emit(kLineEnd);
      }
      FoundSample(name);
      return;
    }
    if (key == "PAR" && first.size() == 3 && blockGetsRecords_) {
      // The sample's earlier PAR lines give way to its records. Only a first item that is
      // the word itself marks such a line; a note such as "Partial AF run" is the user's
      // text and is kept like any other line (the loader skips both alike). The PAR lines
      // of samples without records stay where they stand.
      if (!in.lineEnded() && !in.atEnd()) in.DiscardLine();
      return;
    }
    if (first.empty() && in.lineEnded()) {
      Emit(kLineEnd);
      return;
    }
    // Any other line, and one with an empty first item but more after it: the first item
    // quoted, the rest exactly as read.
    if (!writeFirst()) return;
    copyRestOfLine();
    Emit(kLineEnd);
  }

  // Output goes through block_; a run of lines copied as they stand is held as a view of
  // the input buffer until a line that differs ends it (or the buffer moves on).
  void Hold(std::string_view line) {
    if (!held_.empty() && held_.data() + held_.size() == line.data()) {
      held_ = std::string_view(held_.data(), held_.size() + line.size());
      return;
    }
    EmitHeld();
    held_ = line;
  }
  void EmitHeld() {
    const std::string_view bytes = held_;
    held_ = {};
    Emit(bytes);
  }
  void Emit(std::string_view bytes) {
    if (!held_.empty()) EmitHeld();
    if (bytes.empty()) return;
    if (bytes.size() > kBlockBytes - used_) {
      Flush();
      if (bytes.size() > kBlockBytes / 2) return out_->Write(bytes);
    }
    std::memcpy(block_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // Room for `count` bytes (at most kBlockBytes) at the end of block_, which the caller
  // fills and adds to used_.
  char* Room(std::size_t count) {
    if (!held_.empty()) EmitHeld();
    if (count > kBlockBytes - used_) Flush();
    return block_.get() + used_;
  }
  void Flush() {
    if (used_ > 0) out_->Write(std::string_view(block_.get(), used_));
    used_ = 0;
  }

  static constexpr std::size_t kBlockBytes = 1 << 18;

  const OpenedFile& file_;
  ItemReader in_;
  std::optional<InputFile> raw_;  // for the rare bytes copied as they stand
  AtomicReplacement* out_ = nullptr;
  const std::unordered_map<std::string, std::string>& parLinesByName_;
  std::unordered_set<std::string>& placed_;
  std::set<std::string> shared_;
  const ItemReader::Sink sink_ = [this](std::string_view bytes) { Emit(bytes); };
  std::unique_ptr<char[]> block_ = std::make_unique<char[]>(kBlockBytes);
  std::size_t used_ = 0;  // bytes in block_
  std::string_view held_;
  bool blockGetsRecords_ = false;  // the current sample's PAR lines are being replaced
};

}  // namespace

namespace testing {
void ReadEveryLineItemByItem(bool on) { everyLineItemByItem = on; }
}  // namespace testing

void ProtectMeasurementFile(const std::string& fileName) {
  const std::string real = RealPath(fileName);
  for (const char* scratch : {kResultsFileName, kMergeFileName}) {
    if (real == RealPath(scratch)) {
      throw HystremError(fileName, 0,
                         std::string("Refused: ") + scratch +
                             " in the current folder is the program's own file of saved "
                             "results, not a measurement file: rename the file (or run in "
                             "another folder)");
    }
  }
  ProtectInput(fileName);
  ProtectInput(kResultsFileName);
}

void EnsureResultsFile() {
  const FileLock lock(kResultsFileName, FileLock::Kind::Scratch);
}

RecordOwner RecordOwnerOf(const std::string& fileName) { return {FileIdentity(fileName)}; }

std::string SaveParameters(const ParameterSet& p, const std::string& fileName) {
  return SaveParameters(p, RecordOwnerOf(fileName));
}

std::string SaveParameters(const ParameterSet& p, const RecordOwner& owner) {
  Record record = RecordOf(p);
  record.identity = owner.identity;
  const FileLock lock(kResultsFileName, FileLock::Kind::Scratch);
  AppendRules rules;
  rules.endTornLine = true;
  rules.refuseHiddenCtrlZ = true;
  OutputFile results(kResultsFileName, OutputFile::Mode::Append, true, rules);
  std::string line = RecordLine(record);
  try {
    results.Write(line);
    results.Close(true);  // the record must outlive a crash of the run
  } catch (const HystremError& e) {
    // The append was cut back: the file holds every whole record it held, and no part of
    // this one.
    throw HystremError(e.file(), e.line(),
                       e.message() + " (this result was not saved; any saved before stay in " +
                           kResultsFileName + " for the file's next finish)");
  }
  return line;
}

void WithdrawRecords(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  const FileLock lock(kResultsFileName, FileLock::Kind::Scratch);
  std::unordered_map<std::string, long> withdrawn;
  for (const std::string& line : lines) ++withdrawn[line];
  std::string keptLines;
  bool any = false;
  for (const Record& r : ReadRecords()) {
    std::string line = RecordLine(r);
    const auto found = withdrawn.find(line);
    if (found != withdrawn.end() && found->second > 0) {
      --found->second;
      any = true;
      continue;
    }
    keptLines += line;
  }
  if (!any) return;
  if (keptLines.empty()) {
    DeleteFile(kResultsFileName);
    return;
  }
  const InterruptGuard guard(std::string(kResultsFileName) + " is unchanged");
  AtomicReplacement rest(kResultsFileName);
  rest.Write(keptLines);
  rest.Commit();
}

PendingRecords PendingRecordsFor(const std::string& fileName, const RecordOwner* owner) {
  PendingRecords pending;
  try {
    CheckPrivateFile(kResultsFileName);
    Owners owners(fileName, owner);
    for (const Record& r : ReadRecords()) {
      const Owner whose = owners.Of(r.identity);
      if (whose == Owner::OldForm) {
        ++pending.oldForm;
      } else if (whose == Owner::Own) {
        ++pending.own;
      } else {
        ++(whose == Owner::Moved ? pending.moved : pending.others);
        const std::string& path = r.identity;
        auto waiting = std::find_if(pending.waiting.begin(), pending.waiting.end(),
                                    [&](const WaitingRecords& w) { return w.path == path; });
        if (waiting == pending.waiting.end()) {
          waiting = pending.waiting.insert(pending.waiting.end(),
                                           {path, 0, whose == Owner::Moved});
        }
        ++waiting->count;
      }
    }
  } catch (const HystremError&) {
    PendingRecords damaged;
    damaged.damaged = FileExists(kResultsFileName);
    return damaged;
  }
  return pending;
}

void RemoveScratchFiles() {
  // Never throws records away: a ResultsFile that holds anything is left for a write-back.
  if (FileExists(kResultsFileName) && FileLength(kResultsFileName) == 0) {
    CheckPrivateFile(kResultsFileName);
    // Under the lock, which a run in the same directory holds from opening the file for a
    // record to writing it: its record never goes into a file deleted under it.
    const FileLock lock(kResultsFileName, FileLock::Kind::Scratch);
    if (FileLength(kResultsFileName) == 0) DeleteFile(kResultsFileName);
  }
  // A MergeFile left by an older version goes; anything else under its name (a
  // directory, say) is not this program's and is left alone.
  if (IsFileOrLink(kMergeFileName)) DeleteFile(kMergeFileName);
}

WriteBackReport WriteBackResults(const std::string& measurementFileName,
                                 const std::vector<ParameterSet>& fresh,
                                 const FileStamp* readStamp, const RecordOwner* owner) {
  WriteBackReport report;
  const FileLock resultsLock(kResultsFileName, FileLock::Kind::Scratch);
  // A run killed while it rewrote the ResultsFile left its temporary file; under the lock
  // no other run is writing one.
  RemoveStaleTemporaries(kResultsFileName);
  Owners owners(measurementFileName, owner);

  std::vector<Record> records = ReadRecords();
  std::vector<Owner> whose;
  whose.reserve(records.size());
  for (const Record& r : records) whose.push_back(owners.Of(r.identity));
  std::unordered_set<std::string> freshNames;
  for (const ParameterSet& p : fresh) freshNames.insert(p.name);
  std::unordered_map<std::string, std::string> parLinesByName;
  parLinesByName.reserve(records.size() + fresh.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    if (whose[i] == Owner::Other) {
      ++report.kept;
      continue;
    }
    if (!r.identity.empty() && freshNames.count(r.name) > 0) {
      ++report.superseded;
      continue;
    }
    if (r.identity.empty()) ++report.oldForm;
    AppendParLine(r.numbers, parLinesByName[r.name]);
    ++report.merged;
  }
  for (const ParameterSet& p : fresh) {
    AppendParLine(FreshRecord(p).numbers, parLinesByName[p.name]);
    ++report.merged;
  }

  std::unordered_set<std::string> placed;
  if (report.merged > 0) {
    // What a failure leaves: the records of the ResultsFile stay there, but a batch run's
    // own results were never in it and are not saved.
    std::string unchanged = "the measurement file is unchanged";
    if (report.merged > static_cast<long>(fresh.size())) {
      unchanged += "; the saved results stay in " + std::string(kResultsFileName);
    }
    if (!fresh.empty()) unchanged += "; this run's results were not saved";
    try {
      const FileLock fileLock(measurementFileName, FileLock::Kind::Existing);
      RemoveStaleTemporaries(measurementFileName);
      const InterruptGuard guard(unchanged);
      // One reading of one file: the merge reads what it opened here (a missing file stops
      // here), and only while the name still holds that file, as the run that saved
      // `fresh` read it, does the new content replace it.
      const OpenedFile file(measurementFileName);
      const auto changed = [&] {
        return HystremError(measurementFileName, 0,
                            fresh.empty() ? kChangedWhileMerged : kChangedWhileRead);
      };
      if (readStamp != nullptr && file.stamp() != *readStamp) throw changed();
      Merge merge(file, parLinesByName, placed);
      AtomicReplacement out(measurementFileName);
      merge.Run(out);
      if (file.StampNow() != file.stamp() || !out.CommitReplacing(file.stamp())) throw changed();
      report.sharedNames.assign(merge.shared().begin(), merge.shared().end());
    } catch (const HystremError& e) {
      if (e.message() == kChangedWhileRead || e.message() == kChangedWhileMerged) throw;
      throw HystremError(e.file(), e.line(), e.message() + " (" + unchanged + ")");
    }
  }
  // The merged records leave the ResultsFile only now that they are in the measurement file.
  // A record saved from this file whose sample it no longer holds (renamed since) went
  // nowhere: it stays, with the records of other files. An old-form record that matches no
  // sample goes, as it always did (it may well be another file's).
  // A moved record whose sample this file does not hold is another file's of the same
  // name, as far as anyone can tell: it stays for that file, without a warning.
  std::string keptLines;
  long removed = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    if (whose[i] != Owner::Other) {
      const bool fromFresh = freshNames.count(r.name) > 0;
      if (whose[i] == Owner::OldForm || placed.count(r.name) > 0 || fromFresh) {
        if (whose[i] == Owner::Moved && !fromFresh) {
          if (report.moved++ == 0) report.movedFrom = r.identity;
        }
        ++removed;
        continue;
      }
      --report.merged;
      ++(whose[i] == Owner::Moved ? report.kept : report.unplaced);
    }
    keptLines += RecordLine(r);
  }
  try {
    if (keptLines.empty()) {
      DeleteFile(kResultsFileName);
    } else if (removed > 0) {
      const InterruptGuard guard("the results are in the measurement file; " +
                                 std::string(kResultsFileName) + " is unchanged");
      AtomicReplacement rest(kResultsFileName);
      rest.Write(keptLines);
      rest.Commit();
    }
  } catch (const HystremError& e) {
    throw HystremError(e.file(), e.line(),
                       e.message() + " (the results were written into " + measurementFileName +
                           "; merging the records left in " + kResultsFileName +
                           " again gives the same file)");
  }
  if (IsFileOrLink(kMergeFileName)) DeleteFile(kMergeFileName);
  return report;
}

}  // namespace hystrem
