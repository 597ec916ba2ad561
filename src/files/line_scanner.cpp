#include "files/line_scanner.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "files/byte_set.h"
#include "files/measurement_number.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define HYSTREM_SCAN_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hystrem {

namespace {

// First bytes of a line that leave its key in doubt for the first pass: blanks and tabs are
// passed over before the first item, a quote starts a quoted item, a comma an empty one,
// and A or a may begin AMO.
constexpr ByteSet kFirstPassDoubt = MakeByteSet(" \t\",Aa");
// Bytes a first item keeps as they are: anything but blanks, tabs, quotes, commas and line
// ends (NUL and Ctrl-Z are not in the lines handed over).
constexpr ByteSet kNotPlain = MakeByteSet(" \t\",\r\n");
// The bytes of a number in the forms the reader reads: anything else (a blank, a tab, a
// quote) leaves the line to the reader.
constexpr ByteSet kNumberBytes = MakeByteSet("0123456789+-.eEdD");
// Longer numeric texts are left to the reader, which has a limit of its own.
constexpr std::size_t kMaxNumberBytes = 64;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Bytes of the line end at `p` (a CR or LF): CR LF counts once. `lines` hold whole lines,
// so a CR at their end is not followed by a LF beyond them.
std::size_t LineEndBytes(const char* p, const char* end) {
  return p[0] == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
}

const char* FindLineEnd(const char* p, const char* end) {
  while (p < end && !IsLineEnd(*p)) ++p;
  return p;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A quoted item at `p` that ends on its line: a quote, text without a quote or a line end,
// the closing quote. The reader keeps that text as it stands, which makes `"REM",` the same
// first item as `REM,`: the form the write-back gives every first item and text item.
struct QuotedItem {
  bool found = false;
  std::string_view text;
  const char* after = nullptr;  // the byte after the closing quote
};
QuotedItem QuotedItemAt(const char* p, const char* end) {
  QuotedItem item;
  if (p == end || *p != '"') return item;
  const char* q = p + 1;
  while (q < end && *q != '"' && !IsLineEnd(*q)) ++q;
  if (q == end || *q != '"') return item;
  item.found = true;
  item.text = std::string_view(p + 1, static_cast<std::size_t>(q - p - 1));
  item.after = q + 1;
  return item;
}

// Whether the line at `p` begins with a quoted first item whose key is neither empty nor
// AMO: the first pass then passes over the rest of the line up to its line end, as it does
// after any such key.
bool QuotedKeyNotAmo(const char* p, const char* end) {
  const QuotedItem item = QuotedItemAt(p, end);
  if (!item.found || item.text.empty()) return false;
  const std::string_view t = item.text;
  return t.size() < 3 || Upper(t[0]) != 'A' || Upper(t[1]) != 'M' || Upper(t[2]) != 'O';
}

// Bit i of `lf` / `cr`: byte i of the 64 at `p` is a LF / CR.
struct PlainMasks {
  [[gnu::always_inline]] static inline void Of(const char* p, std::uint64_t& lf,
                                               std::uint64_t& cr) {
    lf = cr = 0;
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      lf |= static_cast<std::uint64_t>(
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs))))
            << (16 * i);
      cr |= static_cast<std::uint64_t>(
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs))))
            << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
      lf |= static_cast<std::uint64_t>(p[i] == '\n') << i;
      cr |= static_cast<std::uint64_t>(p[i] == '\r') << i;
    }
#endif
  }
};

#if defined(HYSTREM_SCAN_AVX2)
struct Avx2Masks {
  [[gnu::target("avx2")]] static void Of(const char* p, std::uint64_t& lf, std::uint64_t& cr) {
    const __m256i lfs = _mm256_set1_epi8('\n');
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    using Bits = std::uint32_t;
    lf = static_cast<Bits>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lfs))) |
         std::uint64_t{static_cast<Bits>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lfs)))}
             << 32;
    cr = static_cast<Bits>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, crs))) |
         std::uint64_t{static_cast<Bits>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, crs)))}
             << 32;
  }
};
#endif

// Line ends among the marked ones of a block: CR LF counts once, also when the CR ended
// the block before.
inline long CountLineEnds(std::uint64_t lf, std::uint64_t cr, std::uint64_t crBefore) {
  return std::popcount(lf | cr) - std::popcount(cr & (lf >> 1)) -
         static_cast<int>(crBefore & lf & 1);
}

// The masks of the block of `lines` at `at`: 64 bytes, or what is left of them (the bits
// past the end are 0).
template <class Masks>
void BlockMasks(std::string_view lines, std::size_t at, std::uint64_t& lf, std::uint64_t& cr) {
  if (lines.size() - at >= 64) {
    Masks::Of(lines.data() + at, lf, cr);
  } else {
    char block[64] = {};
    std::memcpy(block, lines.data() + at, lines.size() - at);
    Masks::Of(block, lf, cr);
  }
}

// The first pass's scan over 64-byte blocks of whole lines: the line ends counted so far
// and what the block before left for the next one.
class SkipScan {
 public:
  // Bit i: byte i of the block begins a line that is not empty (the LF of a CR LF is no
  // line start).
  std::uint64_t Starts(std::uint64_t lf, std::uint64_t cr, std::uint64_t inBlock) const {
    const std::uint64_t ends = lf | cr;
    return ((ends << 1) | endBefore_) & ~ends & inBlock;
  }
  // Stops at byte i of the block at `at`, the start of a line left to the reader.
  LinesTaken StopAt(std::size_t at, int i, std::uint64_t lf, std::uint64_t cr) {
    const std::uint64_t before = (std::uint64_t{1} << i) - 1;
    taken_.lines += CountLineEnds(lf & before, cr & before, crBefore_);
    taken_.bytes = at + static_cast<std::size_t>(i);
    return taken_;
  }
  // Takes the whole block.
  void Take(std::uint64_t lf, std::uint64_t cr) {
    taken_.lines += CountLineEnds(lf, cr, crBefore_);
    endBefore_ = (lf | cr) >> 63;
    crBefore_ = cr >> 63;
  }
  LinesTaken End(std::size_t size) {
    taken_.bytes = size;
    return taken_;
  }

 private:
  LinesTaken taken_;
  std::uint64_t endBefore_ = 1;  // the lines begin at a line start
  std::uint64_t crBefore_ = 0;
};

template <class Masks>
LinesTaken SkipLinesWithoutAmoBy(std::string_view lines) {
  SkipScan scan;
  // Each line start looked at once.
  for (std::size_t at = 0; at < lines.size(); at += 64) {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    BlockMasks<Masks>(lines, at, lf, cr);
    const std::size_t n = lines.size() - at;
    const std::uint64_t inBlock = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    for (std::uint64_t s = scan.Starts(lf, cr, inBlock); s != 0; s &= s - 1) {
      const int i = std::countr_zero(s);
      const char* const start = lines.data() + at + static_cast<std::size_t>(i);
      if (kFirstPassDoubt(*start) &&
          !(*start == '"' && QuotedKeyNotAmo(start, lines.data() + lines.size()))) {
        return scan.StopAt(at, i, lf, cr);
      }
    }
    scan.Take(lf, cr);
  }
  return scan.End(lines.size());
}

template <class Masks>
LinesTaken TakeLinesBy(std::string_view lines, long count) {
  LinesTaken taken;
  if (count <= 0) return taken;
  for (std::size_t at = 0; at < lines.size(); at += 64) {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    BlockMasks<Masks>(lines, at, lf, cr);
    // The last byte of each line end: a LF, or a CR that no LF follows (a CR at the end of
    // `lines` has none, as they hold whole lines).
    const bool lfNext = at + 64 < lines.size() && lines[at + 64] == '\n';
    std::uint64_t ends = lf | (cr & ~((lf >> 1) | (std::uint64_t{lfNext} << 63)));
    const long inBlock = std::popcount(ends);
    if (taken.lines + inBlock >= count) {
      for (long k = count - taken.lines; k > 1; --k) ends &= ends - 1;
      taken.bytes = at + static_cast<std::size_t>(std::countr_zero(ends)) + 1;
      taken.lines = count;
      return taken;
    }
    taken.lines += inBlock;
  }
  taken.bytes = lines.size();
  return taken;
}

// A line that is no plain point: an empty line, or one of a kind the block passes over, is
// taken whole; any other is for the reader.
BlockLine OtherBlockLine(const char* start, const char* end) {
  BlockLine line;
  if (IsLineEnd(start[0])) {
    line.kind = BlockLine::Kind::Passed;
    line.bytes = LineEndBytes(start, end);
    return line;
  }
  const char* keyEnd = start + 3;  // where the first item's text ends
  char key[3] = {};
  if (start[0] == '"') {
    // A quoted first item: its key is the first three bytes of its text, which holds no
    // line end.
    const QuotedItem item = QuotedItemAt(start, end);
    if (!item.found || item.text.empty()) return line;
    for (std::size_t i = 0; i < 3 && i < item.text.size(); ++i) key[i] = Upper(item.text[i]);
    keyEnd = item.after;
  } else {
    if (kNotPlain(start[0]) || kNotPlain(start[1]) || kNotPlain(start[2])) return line;
    for (int i = 0; i < 3; ++i) key[i] = Upper(start[i]);
  }
  const bool point = (key[0] == 'R' && key[1] == 'E' && key[2] == 'M') ||
                     (key[0] == 'H' && key[1] == 'I' && key[2] == 'S');
  // AMO ends the block, a first item that is the quality line's keyword is kept, and a
  // point in another form is for the reader.
  if (point || (key[0] == 'A' && key[1] == 'M' && key[2] == 'O') || key[0] == 'Q') return line;
  const char* const lineEnd = FindLineEnd(keyEnd, end);
  if (lineEnd == end) return line;
  line.kind = BlockLine::Kind::Passed;
  line.bytes = static_cast<std::size_t>(lineEnd - start) + LineEndBytes(lineEnd, end);
  return line;
}

// A three-letter key as the whole first item, bare (`REM,`) or quoted (`"REM",`): its
// letters with any case bit set, and the comma after it; `found` false for any other start.
struct LineKeyAt {
  bool found = false;
  char lower[3] = {};
  const char* comma = nullptr;
};
LineKeyAt ThreeLetterKey(const char* start, const char* end) {
  LineKeyAt at;
  const bool quoted = start < end && start[0] == '"';
  const char* const key = start + (quoted ? 1 : 0);
  const char* const comma = key + (quoted ? 4 : 3);
  if (comma >= end || (quoted && comma[-1] != '"') || *comma != ',') return at;
  for (int i = 0; i < 3; ++i) at.lower[i] = static_cast<char>(key[i] | 0x20);
  at.found = true;
  at.comma = comma;
  return at;
}
bool IsKey(const LineKeyAt& at, const char (&name)[4]) {
  return at.found && at.lower[0] == name[0] && at.lower[1] == name[1] && at.lower[2] == name[2];
}

// ScanBlockLine for the lines from `start` to `end`.
[[gnu::always_inline]] inline BlockLine ScanLine(const char* start, const char* end) {
  BlockLine line;
  if (end - start < 4) {
    if (start != end && IsLineEnd(start[0])) {
      line.kind = BlockLine::Kind::Passed;
      line.bytes = LineEndBytes(start, end);
    }
    return line;
  }
  // A key in either case, whole as the first item, bare or quoted ("REM",).
  const LineKeyAt key = ThreeLetterKey(start, end);
  const bool remanence = IsKey(key, "rem");
  const bool hysteresis = IsKey(key, "his");
  if (!remanence && !hysteresis) [[unlikely]] {
    return OtherBlockLine(start, end);
  }
  // Four numbers, each ended by a comma or, the last, by the line end or a comma.
  const char* p = key.comma + 1;
  for (int i = 0; i < 4; ++i) {
    float& value = line.values[i];
    const char* const number = p;
    // The line ends within `lines`, so the number's text ends before their end.
    p = QuickDecimalAt(number, value);
    if (p == nullptr || (*p != ',' && !IsLineEnd(*p))) [[unlikely]] {
      // Not in the plainest forms: the whole numeric text through the full conversion.
      for (p = number; p < end && kNumberBytes(*p);) ++p;
      const auto length = static_cast<std::size_t>(p - number);
      if (length == 0 || length > kMaxNumberBytes || p == end ||
          ParseMeasurementDecimal(std::string_view(number, length), value) != NumberStatus::Ok) {
        return line;
      }
    }
    if (i < 3) {
      if (*p != ',') return line;
      ++p;
    }
  }
  if (*p == ',') {
    p = FindLineEnd(p, end);  // the items after the point are passed over
    if (p == end) return line;
  } else if (!IsLineEnd(*p)) {
    return line;
  }
  line.kind = remanence ? BlockLine::Kind::Remanence : BlockLine::Kind::Hysteresis;
  line.bytes = static_cast<std::size_t>(p - start) + LineEndBytes(p, end);
  return line;
}

#if defined(HYSTREM_SCAN_AVX2)
bool HasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                           __builtin_cpu_supports("bmi");
  return avx2;
}

bool HasAvx512() {
  static const bool avx512 = HasAvx2() && __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw");
  return avx512;
}

// The same scans with 32-byte compares and the processor's bit counts; everything they
// call is compiled into them with those instructions.
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] LinesTaken SkipLinesAvx2(
    std::string_view lines) {
  return SkipLinesWithoutAmoBy<Avx2Masks>(lines);
}
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] LinesTaken TakeLinesAvx2(std::string_view lines,
                                                                         long count) {
  return TakeLinesBy<Avx2Masks>(lines, count);
}

// The first pass's scan with 64-byte compares into bit masks: the first bytes that leave a
// line's key in doubt are found with the line starts in one go, without a look at each.
[[gnu::target("avx512f,avx512bw,popcnt,bmi"), gnu::flatten]] LinesTaken SkipLinesAvx512(
    std::string_view lines) {
  const __m512i lfs = _mm512_set1_epi8('\n');
  const __m512i crs = _mm512_set1_epi8('\r');
  const __m512i blanks = _mm512_set1_epi8(' ');
  const __m512i tabs = _mm512_set1_epi8('\t');
  const __m512i quotes = _mm512_set1_epi8('"');
  const __m512i commas = _mm512_set1_epi8(',');
  const __m512i lowerCase = _mm512_set1_epi8(0x20);
  const __m512i as = _mm512_set1_epi8('a');
  SkipScan scan;
  for (std::size_t at = 0; at < lines.size(); at += 64) {
    const std::size_t n = lines.size() - at;
    const std::uint64_t inBlock = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    // Past the end the block reads as NULs, which are neither line ends nor in doubt.
    const __m512i v = _mm512_maskz_loadu_epi8(inBlock, lines.data() + at);
    const std::uint64_t lf = _mm512_cmpeq_epi8_mask(v, lfs);
    const std::uint64_t cr = _mm512_cmpeq_epi8_mask(v, crs);
    const std::uint64_t doubt =
        _mm512_cmpeq_epi8_mask(v, blanks) | _mm512_cmpeq_epi8_mask(v, tabs) |
        _mm512_cmpeq_epi8_mask(v, quotes) | _mm512_cmpeq_epi8_mask(v, commas) |
        _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, lowerCase), as);
    for (std::uint64_t stops = scan.Starts(lf, cr, inBlock) & doubt; stops != 0;
         stops &= stops - 1) {
      const int i = std::countr_zero(stops);
      const char* const start = lines.data() + at + static_cast<std::size_t>(i);
      if (!(*start == '"' && QuotedKeyNotAmo(start, lines.data() + lines.size()))) {
        return scan.StopAt(at, i, lf, cr);
      }
    }
    scan.Take(lf, cr);
  }
  return scan.End(lines.size());
}
#endif

}  // namespace

bool ScanWidthAvailable(ScanWidth width) {
  switch (width) {
    case ScanWidth::Plain:
      return true;
#if defined(HYSTREM_SCAN_AVX2)
    case ScanWidth::Avx2:
      return HasAvx2();
    case ScanWidth::Avx512:
      return HasAvx512();
#endif
    default:
      return false;
  }
}

LinesTaken SkipLinesWithoutAmo(std::string_view lines, ScanWidth width) {
  switch (width) {
#if defined(HYSTREM_SCAN_AVX2)
    case ScanWidth::Avx512:
      return SkipLinesAvx512(lines);
    case ScanWidth::Avx2:
      return SkipLinesAvx2(lines);
#endif
    default:
      return SkipLinesWithoutAmoBy<PlainMasks>(lines);
  }
}

LinesTaken SkipLinesWithoutAmo(std::string_view lines) {
#if defined(HYSTREM_SCAN_AVX2)
  if (HasAvx512()) return SkipLinesAvx512(lines);
  if (HasAvx2()) return SkipLinesAvx2(lines);
#endif
  return SkipLinesWithoutAmoBy<PlainMasks>(lines);
}

LinesTaken TakeLines(std::string_view lines, long count) {
#if defined(HYSTREM_SCAN_AVX2)
  if (HasAvx2()) return TakeLinesAvx2(lines, count);
#endif
  return TakeLinesBy<PlainMasks>(lines, count);
}

AmoLine ScanAmoLine(std::string_view lines) {
  AmoLine line;
  const char* const start = lines.data();
  const char* const end = start + lines.size();
  // The key, bare or quoted, and something after it.
  const LineKeyAt key = ThreeLetterKey(start, end);
  if (!IsKey(key, "amo") || key.comma + 1 >= end) return line;
  const char* const comma = key.comma;
  // The name: plain bytes, or a quoted item that ends on this line right before a comma.
  const char* p = comma + 1;
  std::string_view name;
  if (*p == '"') {
    const QuotedItem item = QuotedItemAt(p, end);
    if (!item.found || item.text.empty() || item.after == end || *item.after != ',') return line;
    name = item.text;
    p = item.after;
  } else {
    while (p < end && !kNotPlain(*p)) ++p;
    if (p == comma + 1 || p == end || *p != ',') return line;
    name = std::string_view(comma + 1, static_cast<std::size_t>(p - comma - 1));
  }
  const char* const mass = ++p;
  while (p < end && kNumberBytes(*p)) ++p;
  float value = 0;
  const auto length = static_cast<std::size_t>(p - mass);
  if (length == 0 || length > kMaxNumberBytes || p == end || (*p != ',' && !IsLineEnd(*p)) ||
      ParseMeasurementDecimal(std::string_view(mass, length), value) != NumberStatus::Ok) {
    return line;
  }
  if (*p == ',') {
    // The note, quoted only when it ends on this line (a quoted note may run over line
    // ends), and the rest of the line.
    ++p;
    while (p < end && *p == ' ') ++p;
    if (p == end) return line;
    if (*p == '"') {
      const QuotedItem note = QuotedItemAt(p, end);
      if (!note.found) return line;
      p = note.after;
    }
    p = FindLineEnd(p, end);
    if (p == end) return line;
  }
  line.taken = true;
  line.name = name;
  line.bytes = static_cast<std::size_t>(p - start) + LineEndBytes(p, end);
  return line;
}

BlockLine ScanBlockLine(std::string_view lines) {
  return ScanLine(lines.data(), lines.data() + lines.size());
}

BlockLinesTaken TakeBlockLines(std::string_view lines, Curve& remanence, Curve& hysteresis) {
  BlockLinesTaken taken;
  const char* p = lines.data();
  const char* const end = p + lines.size();
  // Loaded curves grow column by column in step; were they ever not, each point would take
  // AppendLoadedPoint's other way.
  const bool atEnd = remanence.ColumnsEndAtCount() && hysteresis.ColumnsEndAtCount();
  while (p < end) {
    const BlockLine line = ScanLine(p, end);
    if (line.kind == BlockLine::Kind::Reader) {
      taken.stopped = true;
      break;
    }
    if (line.kind != BlockLine::Kind::Passed) {
      Curve& curve = line.kind == BlockLine::Kind::Remanence ? remanence : hysteresis;
      const float* v = line.values;
      if (atEnd) {
        curve.AppendLoadedPointAtEnd(v[0], v[1], v[2], v[3]);
      } else {
        curve.AppendLoadedPoint(v[0], v[1], v[2], v[3]);
      }
    }
    p += line.bytes;
    ++taken.lines;
  }
  taken.bytes = static_cast<std::size_t>(p - lines.data());
  return taken;
}

}  // namespace hystrem
