#include "files/quality_line.h"

#include <array>
#include <cctype>
#include <cmath>
#include <vector>

#include "files/import_text.h"
#include "files/written_text.h"
#include "text/number_text.h"

namespace hystrem {

namespace {

// The numbers of the line in their order.
using NumberField = std::optional<float> ImportQuality::*;
constexpr std::array<NumberField, 13> kNumbers = {
    &ImportQuality::quality,           &ImportQuality::noiseUam2,
    &ImportQuality::closurePercent,    &ImportQuality::fieldOffsetMt,
    &ImportQuality::fieldOffsetErrorMt, &ImportQuality::momentOffsetUam2,
    &ImportQuality::momentOffsetErrorUam2, &ImportQuality::mrsTwoBranch,
    &ImportQuality::mrsTwoBranchError, &ImportQuality::hcTwoBranch,
    &ImportQuality::hcTwoBranchError,  &ImportQuality::hcSatTwoBranch,
    &ImportQuality::hcSatTwoBranchError,
};

}  // namespace

bool IsQualityKeyword(std::string_view firstItem) {
  if (firstItem.size() != kQualityKeyword.size()) return false;
  for (std::size_t i = 0; i < firstItem.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(firstItem[i])) != kQualityKeyword[i]) {
      return false;
    }
  }
  return true;
}

std::string QualityLineText(const ImportQuality& quality) {
  std::string text = TextItem(kQualityKeyword);
  for (const NumberField field : kNumbers) {
    text += ',';
    const auto& value = quality.*field;
    if (value && std::isfinite(*value)) text += NumberText(*value);
  }
  text += ',';
  text += TextItem(quality.corrections);
  if (quality.temperatureK && std::isfinite(*quality.temperatureK)) {
    text += ',';
    text += NumberText(*quality.temperatureK);
  }
  text += kLineEnd;
  return text;
}

std::optional<ImportQuality> ParseQualityLine(std::string_view rest) {
  // The corrections are the last item, quoted, or the last but the temperature; the
  // numbers hold no comma.
  std::optional<float> temperatureK;
  if (const std::size_t last = rest.rfind(','); last != std::string_view::npos &&
                                                 !rest.empty() && rest.back() != '"' &&
                                                 last > 0 && rest[last - 1] == '"') {
    const auto value = ParseInstrumentDecimal(rest.substr(last + 1));
    if (!value || !std::isfinite(static_cast<float>(*value))) return std::nullopt;
    temperatureK = static_cast<float>(*value);
    rest = rest.substr(0, last);
  }
  const std::size_t quote = rest.find('"');
  if (quote == std::string_view::npos || rest.size() < quote + 2 || rest.back() != '"') {
    return std::nullopt;
  }
  std::vector<std::string_view> items;
  std::string_view numbers = rest.substr(0, quote);
  for (std::size_t start = 0; start < numbers.size();) {
    const std::size_t comma = numbers.find(',', start);
    if (comma == std::string_view::npos) return std::nullopt;  // the text must follow a comma
    items.push_back(numbers.substr(start, comma - start));
    start = comma + 1;
  }
  if (items.size() != kNumbers.size()) return std::nullopt;
  ImportQuality quality;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    const auto value = ParseInstrumentDecimal(items[i]);
    if (!value || !std::isfinite(static_cast<float>(*value))) return std::nullopt;
    quality.*kNumbers[i] = static_cast<float>(*value);
  }
  quality.corrections = std::string(rest.substr(quote + 1, rest.size() - quote - 2));
  if (quality.corrections.find('"') != std::string::npos) return std::nullopt;
  quality.temperatureK = temperatureK;
  return quality;
}

}  // namespace hystrem
