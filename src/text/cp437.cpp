#include "text/cp437.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace hystrem {

char32_t Cp437ToUnicode(unsigned char cp437) { return cp437::kToUnicode[cp437]; }

std::string Cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char byte : text) {
    const auto u = static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<unsigned char>(byte)));
    // The table holds nothing above U+FFFF, so three bytes are the most a code needs.
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return utf8;
}

std::optional<unsigned char> UnicodeToCp437(char32_t unicode) {
  static const auto kCodes = [] {
    std::array<std::pair<char32_t, unsigned char>, 256> codes{};
    for (int code = 0; code < 256; ++code) {
      codes[code] = {cp437::kToUnicode[code], static_cast<unsigned char>(code)};
    }
    std::sort(codes.begin(), codes.end());
    return codes;
  }();
  if (unicode < 0x7F) return static_cast<unsigned char>(unicode);
  const auto it = std::lower_bound(kCodes.begin(), kCodes.end(),
                                   std::pair<char32_t, unsigned char>{unicode, 0});
  if (it == kCodes.end() || it->first != unicode) return std::nullopt;
  return it->second;
}

namespace {

void AppendCp437(std::string& out, char32_t unicode, bool* replaced) {
  if (const auto code = UnicodeToCp437(unicode)) {
    out += static_cast<char>(*code);
  } else {
    out += '?';
    if (replaced) *replaced = true;
  }
}

}  // namespace

std::string Latin1ToCp437(std::string_view latin1, bool* replaced) {
  std::string out;
  for (const char c : latin1) {
    AppendCp437(out, static_cast<char32_t>(static_cast<unsigned char>(c)), replaced);
  }
  return out;
}

std::string Utf8ToCp437(std::string_view utf8, bool* replaced) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const auto code = DecodeUtf8(utf8, i);
    // Not UTF-8: the byte is taken as Latin-1.
    AppendCp437(out, code ? *code : static_cast<unsigned char>(utf8[start]), replaced);
  }
  return out;
}

namespace {

// The letter without its accent of U+00C0 to U+017F, for the characters CP437 lacks.
constexpr std::string_view kBaseLetters =
    "AAAAAAACEEEEIIII" "DNOOOOOxOUUUUYTs" "aaaaaaaceeeeiiii" "dnooooo/ouuuuyty"
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiJjJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";
static_assert(kBaseLetters.size() == 0x180 - 0xC0);

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

std::string Utf8ToCp437Nearest(std::string_view utf8, bool* approximated) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t start = i;
    const auto decoded = DecodeUtf8(utf8, i);
    const char32_t code = decoded ? *decoded : static_cast<unsigned char>(utf8[start]);
    if (const auto cp437 = UnicodeToCp437(code)) {
      out += static_cast<char>(*cp437);
      continue;
    }
    if (approximated) *approximated = true;
    if (code >= 0xC0 && code < 0x180) {
      out += kBaseLetters[code - 0xC0];
    } else if (code == 0x2010 || code == 0x2011 || code == 0x2013 || code == 0x2014) {
      out += '-';
    } else if (code == 0x2018 || code == 0x2019) {
      out += '\'';
    } else {
      out += '?';
    }
  }
  return out;
}

std::string TextFileToUtf8(std::string_view bytes, TextEncoding* found) {
  const auto set = [&](TextEncoding e) {
    if (found) *found = e;
  };
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) {
    set(TextEncoding::Utf8WithMark);
    return std::string(bytes.substr(3));
  }
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    const bool little = bytes[0] == '\xFF';
    set(little ? TextEncoding::Utf16Le : TextEncoding::Utf16Be);
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit = [&](std::size_t at) -> char32_t {
      const auto a = static_cast<unsigned char>(bytes[at]);
      const auto b = static_cast<unsigned char>(bytes[at + 1]);
      return little ? static_cast<char32_t>(a | b << 8) : static_cast<char32_t>(a << 8 | b);
    };
    std::size_t at = 2;
    for (; at + 1 < bytes.size(); at += 2) {
      const char32_t u = unit(at);
      if (u >= 0xD800 && u < 0xDC00 && at + 3 < bytes.size()) {
        const char32_t low = unit(at + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          at += 2;
          continue;
        }
      }
      AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    if (at < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
  }
  bool valid = true;
  for (std::size_t at = 0; at < bytes.size() && valid;) valid = DecodeUtf8(bytes, at).has_value();
  if (valid) {
    set(TextEncoding::Utf8);
    return std::string(bytes);
  }
  set(TextEncoding::Latin1);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8WithMark: return "UTF-8 (with byte-order mark)";
    case TextEncoding::Utf16Le: return "UTF-16 (little-endian, with byte-order mark)";
    case TextEncoding::Utf16Be: return "UTF-16 (big-endian, with byte-order mark)";
    case TextEncoding::Latin1: return "Latin-1";
  }
  return "";
}

std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    if (DecodeUtf8(text, at)) {
      valid.append(text, start, at - start);
    } else {
      valid += "\xEF\xBF\xBD";
    }
  }
  return valid;
}

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07u;
  } else {
    ++at;
    return std::nullopt;
  }
  if (at + extra >= text.size()) {
    ++at;
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    value = value << 6 | (next & 0x3Fu);
  }
  // An overlong form, a surrogate or a value beyond U+10FFFF is no UTF-8 either (a strict
  // reader of the text written from it would refuse it).
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (value < kLeast[extra] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    ++at;
    return std::nullopt;
  }
  at += extra + 1;
  return value;
}

}  // namespace hystrem
