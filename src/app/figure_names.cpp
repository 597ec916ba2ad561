// Safe and unique figure file names.

#include "app/figure_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <system_error>

#include "app/table_writers.h"
#include "display/sample_figure.h"
#include "files/import_text.h"
#include "platform/error.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"

namespace hystrem {

namespace {

constexpr std::size_t kMaxStem = 80;

// The plain letters of an accented Latin letter, or nothing.
const char* Unaccented(char32_t c) {
  switch (c) {
    case U'\u00C0': case U'\u00C1': case U'\u00C2': case U'\u00C3': case U'\u00C4': case U'\u00C5': return "A";
    case U'\u00E0': case U'\u00E1': case U'\u00E2': case U'\u00E3': case U'\u00E4': case U'\u00E5': case U'\u00AA': return "a";
    case U'\u00C6': return "AE";
    case U'\u00E6': return "ae";
    case U'\u00C7': return "C";
    case U'\u00E7': return "c";
    case U'\u00C8': case U'\u00C9': case U'\u00CA': case U'\u00CB': return "E";
    case U'\u00E8': case U'\u00E9': case U'\u00EA': case U'\u00EB': return "e";
    case U'\u00CC': case U'\u00CD': case U'\u00CE': case U'\u00CF': return "I";
    case U'\u00EC': case U'\u00ED': case U'\u00EE': case U'\u00EF': return "i";
    case U'\u00D1': return "N";
    case U'\u00F1': return "n";
    case U'\u00D2': case U'\u00D3': case U'\u00D4': case U'\u00D5': case U'\u00D6': return "O";
    case U'\u00F2': case U'\u00F3': case U'\u00F4': case U'\u00F5': case U'\u00F6': case U'\u00BA': return "o";
    case U'\u00D9': case U'\u00DA': case U'\u00DB': case U'\u00DC': return "U";
    case U'\u00F9': case U'\u00FA': case U'\u00FB': case U'\u00FC': return "u";
    case U'\u00FF': return "y";
    case U'\u00DF': return "ss";
    default: return nullptr;
  }
}

bool IsDeviceName(const std::string& stem) {
  // The part before the first ".", as those systems compare it.
  const std::string base = Lower(stem.substr(0, stem.find('.')));
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string SafeFileStem(const std::string& cp437Name) {
  std::string stem;
  for (const char byte : cp437Name) {
    const auto b = static_cast<unsigned char>(byte);
    if (std::isalnum(b) || byte == '-' || byte == '_' || byte == '.') {
      stem += byte;
    } else if (const char* plain = b >= 0x80 ? Unaccented(Cp437ToUnicode(b)) : nullptr) {
      stem += plain;
    } else {
      stem += '_';
    }
  }
  if (!stem.empty() && stem[0] == '.') stem[0] = '_';
  if (stem.size() > kMaxStem) stem.resize(kMaxStem);
  // A stem ending in "." is not kept as such by every system.
  while (!stem.empty() && stem.back() == '.') stem.back() = '_';
  if (stem.find_first_not_of('_') == std::string::npos) stem = "sample";
  // Those systems take "NUL.txt_" for the device too: the "_" goes right behind the base.
  if (IsDeviceName(stem)) stem.insert(std::min(stem.find('.'), stem.size()), "_");
  return stem;
}

std::string FigureNames::Claim(const std::string& cp437Name) {
  const std::string stem = SafeFileStem(cp437Name);
  std::string candidate = stem;
  for (int n = 2; taken_.count(Lower(candidate)) != 0; ++n) {
    candidate = stem + "_" + std::to_string(n);
  }
  taken_.insert(Lower(candidate));
  return candidate;
}

std::string FigureNames::ClaimFor(long key, const std::string& cp437Name) {
  const auto found = byKey_.find(key);
  if (found != byKey_.end()) return found->second;
  return byKey_[key] = Claim(cp437Name);
}

namespace {

// The table's warning detail carries every number in full, for scripts; a figure's reader
// needs three significant digits ("sigma 27.1 uAm2 = 7.17 %").
std::string WithShortNumbers(const std::string& detail) {
  static const std::regex kNumber(R"(-?(\d+\.?\d*|\.\d+)([Ee][-+]?\d+)?)");
  std::string out;
  auto last = detail.cbegin();
  for (std::sregex_iterator it(detail.begin(), detail.end(), kNumber), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", std::stod(it->str()));
    out += buffer;
    last = (*it)[0].second;
  }
  out.append(last, detail.cend());
  return out;
}

}  // namespace

std::string SampleFigureWriter::Write(const std::string& file, const Sample& sample,
                                      const SampleAnalysis& analysis, long key) {
  if (!dirReady_) {
    std::error_code error;
    std::filesystem::create_directories(dir_, error);
    if (error || !std::filesystem::is_directory(dir_)) {
      throw HystremError(dir_, 0, "cannot make the folder for the figures" +
                                      (error ? ": " + error.message() : std::string()));
    }
    dirReady_ = true;
  }
  const std::string stem = key >= 0 ? names_.ClaimFor(key, sample.name) : names_.Claim(sample.name);
  const std::string path =
      (std::filesystem::path(dir_) / (stem + "." + FigureFormatName(format_)))
          .string();
  // The names are the program's, not the user's: a link standing under one (planted in a
  // shared folder, say) is refused rather than followed, so no file elsewhere is replaced.
  std::error_code linkError;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, linkError))) {
    throw HystremError(path, 0, "Refused: a symbolic link stands under this name");
  }
  SampleFigureInfo info = FigureInfoOf(file, analysis);
  info.results = results_;
  unsynced_ = true;
  WriteFigure(path, MakeSampleFigure(sample, analysis, info).figure, format_, Durability::Later);
  return path;
}

void SampleFigureWriter::Sync() {
  if (!unsynced_) return;
  SyncFileSystemOf(dir_);
  unsynced_ = false;
}

SampleFigureWriter::~SampleFigureWriter() {
  // A run ended by an error still leaves the figures it wrote on the disk; that error is
  // the one reported.
  try {
    Sync();
  } catch (const HystremError&) {
  }
}

SampleFigureInfo FigureInfoOf(const std::string& file, const SampleAnalysis& analysis) {
  SampleFigureInfo info;
  info.fileName = FileNameOf(file);
  info.method = HighFieldMethodText(analysis);
  info.warning = WithShortNumbers(WarningDetail(analysis));
  return info;
}

}  // namespace hystrem
