// The importers' text helpers (import_text.h).

#include "files/import_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

// The lines come from ReadImportLines, which ends a line at every CR, so no caller's text
// holds a CR and stripping it changes nothing there; it is in the set for text of any
// other source.
std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string QuotableText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\x1A' || c == '\0' || c == '\t') {
      out += ' ';
    } else if (c == '"') {
      out += '\'';
    } else {
      out += c;
    }
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> SplitImportLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> ReadImportLines(const std::string& path) {
  InputFile file(path);
  std::string bytes;
  for (std::string_view chunk = file.Buffered(); !chunk.empty(); chunk = file.Buffered()) {
    bytes.append(chunk);
    file.Skip(chunk.size());
  }
  return SplitImportLines(TextFileToUtf8(bytes));
}

std::string ImportedText(std::string_view utf8, const std::string& path,
                         std::vector<ImportWarning>& warnings) {
  bool approximated = false;
  std::string text = QuotableText(Utf8ToCp437Nearest(utf8, &approximated));
  if (approximated) {
    std::string message = "\"";
    message += ValidUtf8(utf8);
    message += "\" is written as \"";
    message += Cp437ToUtf8(text);
    message += "\": code page 437 lacks some of its letters";
    warnings.push_back({path, 0, std::move(message)});
  }
  return text;
}

std::optional<double> ParseInstrumentDecimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  bool digit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(Trim(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string NameWithoutExtension(const std::string& path) {
  std::string name = FileNameOf(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool IsNonFiniteNumber(std::string_view text) {
  std::string t = Lower(Trim(text));
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.erase(0, 1);
  if (t == "nan" || t == "inf" || t == "infinity" || t == "1.#inf" || t == "1.#qnan") {
    return true;
  }
  // A decimal in the instrument grammar that overflows a double.
  if (t.empty() || ParseInstrumentDecimal(t)) return false;
  if (t.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* end = nullptr;
  const double value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isinf(value);
}

}  // namespace hystrem
