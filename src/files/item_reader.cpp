#include "files/item_reader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/byte_set.h"
#include "files/measurement_number.h"
#include "platform/error.h"

namespace hystrem {

namespace {

constexpr int kEnd = -1;
constexpr int kCtrlZ = 0x1A;
constexpr int kCr = '\r';
constexpr int kLf = '\n';

// Bytes at which a run taken in one go stops, because the byte-by-byte rules of the item
// kind have something to do with them. Every other byte is appended to the item as it is.
constexpr ByteSet kBareItemStops = MakeByteSet(",\r\n \t");
constexpr ByteSet kQuotedItemStops = MakeByteSet("\"\r\n");
constexpr ByteSet kNumberStops = MakeByteSet(", \r\n");

// The item as an error message shows it: CP437 bytes as they are, control bytes as \xNN
// so that a damaged file cannot send terminal controls, and a long item cut short.
std::string QuotedForMessage(std::string_view item) {
  constexpr std::size_t kMaxShown = 60;
  std::string text = "\"";
  for (std::size_t i = 0; i < item.size() && i < kMaxShown; ++i) {
    const auto byte = static_cast<unsigned char>(item[i]);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      text += escaped;
    } else {
      text += static_cast<char>(byte);
    }
  }
  if (item.size() > kMaxShown) text += "...";
  return text + "\"";
}

}  // namespace

ItemReader::ItemReader(const std::string& path) : file_(path) {}

ItemReader::ItemReader(const std::string& path, long long startOffset, long firstLine)
    : file_(path), line_(firstLine) {
  if (startOffset != 0) file_.SkipTo(startOffset);
}

ItemReader::ItemReader(const OpenedFile& file, long long startOffset, long firstLine)
    : file_(file), line_(firstLine) {
  if (startOffset != 0) file_.SkipTo(startOffset);
}

int ItemReader::PeekSlow() {
  for (;;) {
    run_ = CleanRun();
    if (!run_.empty()) return static_cast<unsigned char>(run_.front());
    const int byte = file_.Peek();
    if (byte == 0) {
      file_.Get();
      continue;
    }
    // A Ctrl-Z is never taken, so every later look sees the end again.
    return byte == kCtrlZ ? kEnd : byte;
  }
}

std::string_view ItemReader::CleanRun() {
  const std::string_view buffered = file_.Buffered();
  if (buffered.empty()) return buffered;
  const long long offset = file_.offset();
  if (offset >= cleanEnd_) {
    std::size_t clean = buffered.size();
    if (const void* nul = std::memchr(buffered.data(), 0, clean)) {
      clean = static_cast<std::size_t>(static_cast<const char*>(nul) - buffered.data());
    }
    if (clean > 0) {
      if (const void* ctrlZ = std::memchr(buffered.data(), kCtrlZ, clean)) {
        clean = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffered.data());
      }
    }
    cleanEnd_ = offset + static_cast<long long>(clean);
  }
  return buffered.substr(0, static_cast<std::size_t>(cleanEnd_ - offset));
}

std::size_t ItemReader::TakeRun(std::string& out, const bool (&stops)[256]) {
  std::size_t taken = 0;
  for (;;) {
    if (run_.empty()) run_ = CleanRun();
    std::size_t n = 0;
    while (n < run_.size() && !stops[static_cast<unsigned char>(run_[n])]) ++n;
    const std::size_t room = out.size() < keep_ ? keep_ - out.size() : 0;
    out.append(run_.data(), n < room ? n : room);
    if (n > room) cut_ = true;
    file_.Skip(n);
    taken += n;
    const bool stopped = n < run_.size() || run_.empty();
    run_.remove_prefix(n);
    // A run that ended with the buffer goes on in the next one; one that ended at a NUL
    // or Ctrl-Z gives an empty run next.
    if (stopped) return taken;
  }
}

void ItemReader::Keep(std::string& out, int byte) {
  if (out.size() < keep_) {
    out += static_cast<char>(byte);
  } else {
    cut_ = true;
  }
}

void ItemReader::SkipBlanks() {
  while (Peek() == ' ') Advance();
}

void ItemReader::ConsumeLineEnd() {
  const int byte = Peek();
  Advance();
  ++line_;
  if (byte == kCr && Peek() == kLf) Advance();
}

void ItemReader::ThrowPastEnd() const {
  throw HystremError(path(), line_, "Input past end of file");
}

bool ItemReader::TakeItemEnd(int byte) {
  if (byte == kEnd) {
    lineEnded_ = true;
    return true;
  }
  if (byte == ',') {
    Advance();
    lineEnded_ = false;
    return true;
  }
  if (byte == kCr || byte == kLf) {
    ConsumeLineEnd();
    lineEnded_ = true;
    return true;
  }
  return false;
}

std::string ItemReader::ReadItem(std::size_t keep) {
  SkipBlanks();
  int byte = Peek();
  if (byte == kEnd) ThrowPastEnd();
  std::string item;
  keep_ = keep;
  cut_ = false;

  if (byte == '"') {
    Advance();
    // Everything up to the closing quote, line ends included; without one, to the end.
    // The line ends inside are counted as SkipLine counts them: CR LF once.
    bool afterCr = false;
    for (std::size_t taken = TakeRun(item, kQuotedItemStops.byte); (byte = Peek()) != kEnd &&
                                                                    byte != '"';
         taken = TakeRun(item, kQuotedItemStops.byte)) {
      const bool crLf = byte == kLf && afterCr && taken == 0;
      Advance();
      if (byte == kCr || (byte == kLf && !crLf)) ++line_;
      Keep(item, byte);
      afterCr = byte == kCr;
    }
    if (byte == kEnd) {
      lineEnded_ = true;
      return item;
    }
    Advance();  // the closing quote
    SkipBlanks();
    // A comma or line end after the quote belongs to the item; any other byte begins the
    // next item.
    if (!TakeItemEnd(Peek())) lineEnded_ = false;
    return item;
  }

  for (;;) {
    // Leading blanks are gone, so a run can only start with a byte the item keeps.
    TakeRun(item, kBareItemStops.byte);
    byte = Peek();
    if (TakeItemEnd(byte)) break;
    Advance();
    if (item.empty() && (byte == ' ' || byte == '\t')) continue;
    Keep(item, byte);
  }
  while (!item.empty() && item.back() == ' ' && !cut_) item.pop_back();
  return item;
}

float ItemReader::ReadNumber() {
  SkipBlanks();
  int byte = Peek();
  if (byte == kEnd) ThrowPastEnd();
  keep_ = kNumberKeep;
  cut_ = false;
  const long startLine = line_;
  std::string text;

  for (;;) {
    TakeRun(text, kNumberStops.byte);
    byte = Peek();
    if (TakeItemEnd(byte)) break;
    if (byte == ' ') {
      // Blanks end a number; a comma or line end after them belongs to it.
      SkipBlanks();
      if (!TakeItemEnd(Peek())) lineEnded_ = false;
      break;
    }
    Advance();
    Keep(text, byte);
  }

  float value = 0;
  // A numeric item too long to keep is no number this reader takes.
  switch (cut_ ? NumberStatus::NotANumber : ParseMeasurementDecimal(text, value)) {
    case NumberStatus::Ok:
      return value;
    case NumberStatus::Overflow:
      throw HystremError(path(), startLine, "Overflow");
    case NumberStatus::NotANumber:
      break;
  }
  throw HystremError(path(), startLine, "Not a number: " + QuotedForMessage(text));
}

const std::string& ItemReader::SkipLine() {
  if (Peek() == kEnd) ThrowPastEnd();
  rest_.clear();
  TakeLine(&rest_);
  lineEnded_ = true;
  return rest_;
}

void ItemReader::DiscardLine() {
  if (Peek() == kEnd) ThrowPastEnd();
  TakeLine(nullptr);
  lineEnded_ = true;
}

void ItemReader::CopyLine(const Sink& sink) {
  if (Peek() == kEnd) ThrowPastEnd();
  TakeLine(nullptr, &sink);
  lineEnded_ = true;
}

bool ItemReader::SkipLineUnlessKey(std::string_view key) {
  if (run_.empty()) run_ = CleanRun();
  if (run_.size() < 3 || key.size() != 3) return false;
  bool same = true;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = run_[i];
    if (c == ' ' || c == '\t' || c == '"' || c == ',' || c == kCr || c == kLf) return false;
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    same = same && upper == key[i];
  }
  if (same) return false;
  TakeLine(nullptr);
  lineEnded_ = true;
  return true;
}

void ItemReader::TakeLine(std::string* rest, const Sink* sink) {
  const auto keep = [rest, sink](const char* bytes, std::size_t n) {
    if (sink != nullptr) {
      if (n > 0) (*sink)(std::string_view(bytes, n));
    } else if (rest != nullptr) {
      rest->append(bytes, n);
    }
  };
  int byte;
  for (;;) {
    // The line up to its CR or LF in one go, a window at a time; NULs and a Ctrl-Z stop
    // the run and are dealt with byte by byte below. The LF is looked for only before the
    // CR, and both only within the window, so no file costs a scan over the whole buffer
    // per line, whichever line ends it has.
    constexpr std::size_t kWindow = 512;
    if (run_.empty()) run_ = CleanRun();
    while (!run_.empty()) {
      const char* data = run_.data();
      const std::size_t window = run_.size() < kWindow ? run_.size() : kWindow;
      const auto* cr = static_cast<const char*>(std::memchr(data, kCr, window));
      const std::size_t beforeCr = cr == nullptr ? window : static_cast<std::size_t>(cr - data);
      const auto* lf = static_cast<const char*>(std::memchr(data, kLf, beforeCr));
      const std::size_t n = lf != nullptr ? static_cast<std::size_t>(lf - data) : beforeCr;
      keep(data, n);
      file_.Skip(n);
      run_.remove_prefix(n);
      if (cr != nullptr || lf != nullptr) break;
      if (run_.empty()) run_ = CleanRun();  // the buffer's end: the line goes on in the next one
    }
    byte = Peek();
    if (byte == kEnd) break;
    if (byte == kCr || byte == kLf) {
      ConsumeLineEnd();
      break;
    }
    Advance();
    const char c = static_cast<char>(byte);
    keep(&c, 1);
  }
}

std::string_view ItemReader::WholeLinesAhead() {
  if (!lineEnded_) return {};
  if (run_.empty()) run_ = CleanRun();
  const long long offset = file_.offset();
  if (offset >= wholeEnd_) {
    // The last line end before the run's last byte, with the LF of a CR LF: a CR as the
    // last byte may have its LF in the next buffer.
    std::size_t whole = run_.size() < 2 ? 0 : run_.size() - 1;
    while (whole > 0 && run_[whole - 1] != kCr && run_[whole - 1] != kLf) --whole;
    if (whole > 0 && run_[whole - 1] == kCr && run_[whole] == kLf) ++whole;
    wholeEnd_ = offset + static_cast<long long>(whole);
  }
  const auto whole = static_cast<std::size_t>(wholeEnd_ - offset);
  return run_.substr(0, whole < run_.size() ? whole : run_.size());
}

bool ItemReader::atEnd() { return Peek() == kEnd; }

bool ItemReader::atCtrlZ() { return Peek() == kEnd && file_.Peek() == kCtrlZ; }

}  // namespace hystrem
