#include "files/import_masses.h"

#include <cmath>

#include "files/import_text.h"
#include "platform/error.h"

namespace hystrem {

std::vector<MassEntry> ParseMassLines(const std::string& path,
                                      const std::vector<std::string>& lines) {
  std::vector<MassEntry> entries;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const long line = static_cast<long>(n) + 1;
    const std::string text = Trim(lines[n]);
    if (text.empty()) continue;
    const char separator = text.find(',') != std::string::npos   ? ','
                           : text.find('\t') != std::string::npos ? '\t'
                                                                  : ';';
    std::vector<std::string> items = Split(text, separator);
    for (auto& item : items) {
      if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
        item = item.substr(1, item.size() - 2);
      }
    }
    const auto mass = items.size() >= 2 ? ParseInstrumentDecimal(items[1]) : std::nullopt;
    if (!mass && entries.empty() && n == 0) continue;  // a header line
    if (items.size() < 3 || items[0].empty()) {
      throw HystremError(path, line,
                         "not a line of a specimen, its mass and the mass's unit "
                         "(example: S1,0.25,g)");
    }
    if (!mass || !(*mass > 0) || !std::isfinite(*mass)) {
      throw HystremError(path, line, "\"" + items[1] + "\" is not a positive mass");
    }
    const std::string unit = Lower(items[2]);
    double grams = 0;
    if (unit == "g") {
      grams = *mass;
    } else if (unit == "mg") {
      grams = *mass / 1000;
    } else if (unit == "kg") {
      grams = *mass * 1000;
    } else {
      throw HystremError(path, line,
                         "unknown mass unit \"" + items[2] + "\" (g, mg and kg are known)");
    }
    std::vector<ImportWarning> unused;
    MassEntry entry{ImportedText(items[0], path, unused), grams, line};
    for (const MassEntry& other : entries) {
      if (other.name == entry.name) {
        throw HystremError(path, line,
                           "a second mass for \"" + items[0] + "\" (the first is on line " +
                               std::to_string(other.line) + ")");
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace hystrem
