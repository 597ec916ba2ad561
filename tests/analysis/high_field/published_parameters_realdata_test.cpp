// The published parameters on the real measured curves, when their folder sits beside the
// repository: Brh (Bcr from Delta-M) of the IS06a loops against their source's values
// from Delta-M, and the S-ratio and HIRM of the IRM's backfields against their MagIC
// tables, all read from the folder's REFERENCE.md at run time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "files/measurement_file.h"
#include "support/real_data.h"

namespace hystrem {
namespace {

namespace fs = std::filesystem;

const fs::path kRealData = HYSTREM_REALDATA_DIR;

// The numbers of one column of REFERENCE.md's tables, by sample: every table whose header
// holds `column` and whose first column is "specimen" or "sample".
std::map<std::string, double> PublishedColumn(const std::string& column) {
  std::map<std::string, double> values;
  std::ifstream in(kRealData / "REFERENCE.md");
  std::string line;
  int at = -1;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '|') {
      at = -1;
      continue;
    }
    const std::vector<std::string> cells = testing::ReferenceTableCells(line);
    if (cells.empty()) continue;
    if (cells[0] == "specimen" || cells[0] == "sample") {
      at = -1;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == column) at = static_cast<int>(i);
      }
      continue;
    }
    if (at < 0 || static_cast<std::size_t>(at) >= cells.size()) continue;
    char* end = nullptr;
    const std::string& cell = cells[static_cast<std::size_t>(at)];
    const double x = std::strtod(cell.c_str(), &end);
    if (!cell.empty() && end == cell.c_str() + cell.size()) values[cells[0]] = x;
  }
  return values;
}

std::map<std::string, SampleAnalysis> AnalyseFile(const fs::path& path,
                                                  const AnalysisOptions& options = {}) {
  std::map<std::string, SampleAnalysis> out;
  const SampleList list = BuildSampleList(path.string());
  AnalysisState state;
  for (const SampleEntry& entry : list.entries) {
    Sample sample = LoadSample(path.string(), entry);
    out[entry.name] = AnalyseSample(sample, state, options);
  }
  return out;
}

TEST(RealPublishedParameters, BrhOfTheIs06aLoopsIsTheirSourcesBcrFromDeltaM) {
  const fs::path file = kRealData / "pmagpy_full.VSM";
  if (!fs::exists(file)) GTEST_SKIP() << testing::NoRealDataAt(file);
  const std::map<std::string, double> published = PublishedColumn("Bcr HDM (af2de39c)");
  int compared = 0;
  for (const auto& [name, a] : AnalyseFile(file)) {
    const auto p = published.find(name);
    if (p == published.end()) continue;
    SCOPED_TRACE(name);
    ++compared;
    ASSERT_TRUE(a.hysteresis.brh.shown);
    std::printf("%-9s Brh %7.2f +- %5.2f mT, published %7.2f\n", name.c_str(),
                static_cast<double>(a.hysteresis.brh.value),
                static_cast<double>(a.hysteresis.brh.error), p->second);
    EXPECT_NEAR(a.hysteresis.brh.value, p->second, 4.0);
  }
  EXPECT_EQ(compared, 8);
}

TEST(RealPublishedParameters, SRatioAndHirmOfTheIrmBackfieldsAreTheirMagicValues) {
  const fs::path file = kRealData / "irmworkshop_full.VSM";
  if (!fs::exists(file)) GTEST_SKIP() << testing::NoRealDataAt(file);
  const std::map<std::string, double> sRatio = PublishedColumn("S-ratio");
  const std::map<std::string, double> back = PublishedColumn("S back mT");
  const std::map<std::string, double> hirm = PublishedColumn("HIRM uAm2");
  // The tables give the S-ratio at 100 mT; HIRM is the usual one, at 300 mT.
  AnalysisOptions at100;
  at100.sRatioFieldMt = 100;
  const auto s100 = AnalyseFile(file, at100);
  const auto s300 = AnalyseFile(file);
  int compared = 0;
  for (const auto& [name, published] : sRatio) {
    if (published == 0 || !s100.count(name)) continue;  // 0: not published
    SCOPED_TRACE(name);
    ++compared;
    ASSERT_EQ(back.at(name), 100);
    const ShownValue& s = s100.at(name).remanence.sRatio;
    const ShownValue& h = s300.at(name).remanence.hirm;
    ASSERT_TRUE(s.shown);
    ASSERT_TRUE(h.shown);
    std::printf("%-9s S(100 mT) %.4f +- %.4f, published %.3f; HIRM %.4g +- %.2g uAm2, "
                "published %.4g\n",
                name.c_str(), static_cast<double>(s.value), static_cast<double>(s.error),
                published, static_cast<double>(h.value), static_cast<double>(h.error),
                hirm.at(name));
    EXPECT_NEAR(s.value, published, 0.002);
    // The Fogo backfields end flat, where HIRM is a small difference of two large
    // remanences: there it agrees within its uncertainty; MA1-OX-R's within 1 %.
    EXPECT_NEAR(h.value, hirm.at(name), 2 * h.error);
    if (name == "MA1-OX-R") {
      EXPECT_NEAR(h.value, hirm.at(name), 0.01 * hirm.at(name));
    }
  }
  EXPECT_EQ(compared, 3);
  // MA1-5-R's backfield ends at -100 mT: no HIRM at 300 mT, and the table says why.
  const SampleAnalysis& short5 = s300.at("MA1-5-R");
  EXPECT_FALSE(short5.remanence.hirm.shown);
  ASSERT_EQ(short5.parameterNotes.size(), 1u);
  EXPECT_NE(short5.parameterNotes[0].find("not the back field -300 mT"), std::string::npos);
}

}  // namespace
}  // namespace hystrem
