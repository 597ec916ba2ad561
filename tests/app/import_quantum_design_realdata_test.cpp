// Real Quantum Design files, when the folder of public example data stands next to the
// source tree (HYSTREM_REALDATA_DIR; the tests skip themselves otherwise): the point counts,
// temperatures and end fields that the files' own packages expect of them, the PPMS loop's
// coercive force, the palladium standard's susceptibility, and the files that hold no loop.
// The folder is only read; the imports write into a scratch directory.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/curve_branches.h"
#include "files/import_quantum_design.h"
#include "files/import_text.h"
#include "files/importers.h"
#include "support/program_runner.h"
#include "support/real_data.h"

#ifndef HYSTREM_REALDATA_DIR
#define HYSTREM_REALDATA_DIR ""
#endif

namespace hystrem {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(HYSTREM_REALDATA_DIR) / "sources";
const fs::path kPpms = kSources / "thomasgredig_quantumPPMS" / "inst" / "extdata";
const fs::path kMpms3 = kSources / "RinehartGroup_MagnetoPy" / "tests" / "data";

QuantumDesignImport Read(const fs::path& path) {
  return ReadQuantumDesignLines(path.string(), ReadImportLines(path.string()));
}

// The batch table's one row as column -> cell.
std::map<std::string, std::string> BatchRow(const testing::ScratchDirectory& dir,
                                            const std::string& file) {
  const testing::ProgramResult r = testing::RunHystrem(dir.path(), {"--batch", file});
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  const auto split = [](const std::string& text) {
    std::vector<std::string> cells;
    std::stringstream stream(text);
    std::string cell;
    while (std::getline(stream, cell, ',')) cells.push_back(cell);
    return cells;
  };
  const auto names = split(header), cells = split(row);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) out[names[i]] = cells[i];
  return out;
}

// The PPMS VSM loop at 3 K: 520 points, 257 descending and 263 ascending after the shared
// turning point, and Hc of 41.3 mT (413 Oe) as the package's tests have it. The loop's
// moment falls below zero at +2 T (a diamagnetic substrate), so Hc is that of the loop
// less its high-field line. Its field steps near zero field are 10 to 27 mT and the
// page gives Hc with an uncertainty of 4.2 mT: the two readings of the crossings agree to
// 2 %.
TEST(QuantumDesignRealData, PpmsVsmLoopHasThePointsAndCoerciveForceItsPackageExpects) {
  if (!fs::is_directory(kPpms)) GTEST_SKIP() << testing::NoRealDataAt(kPpms);
  const fs::path file = kPpms / "20170620_BITHERMAL_SF_VSM_SF170517SI2_MVSH_3K.DAT";
  const QuantumDesignImport r = Read(file);
  ASSERT_EQ(r.specimens.size(), 1u);
  const ImportCurve& loop = r.specimens[0].loop;
  ASSERT_EQ(loop.points.size(), 520u);
  const std::vector<Sweep> sweeps = SweepsOf(loop.points);
  ASSERT_EQ(sweeps.size(), 2u);
  EXPECT_EQ(sweeps[0].direction, -1);
  EXPECT_EQ(sweeps[0].end - sweeps[0].begin + 1, 257u);
  EXPECT_EQ(sweeps[1].end - sweeps[1].begin, 263u);
  for (const ImportPoint& p : loop.points) ASSERT_TRUE(p.momentErrorUam2) << p.line;
  EXPECT_NEAR(*loop.points[0].momentErrorUam2, 6.81207147215767E-7 * 1000, 1e-12);

  testing::ScratchDirectory dir;
  const testing::ProgramResult imported =
      testing::RunHystrem(dir.path(), {"--import", "P.VSM", file.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("the file's per point"), std::string::npos) << imported.out;
  const auto row = BatchRow(dir, "P.VSM");
  EXPECT_NEAR(std::stod(row.at("hc_sat")), 41.3, 0.02 * 41.3);
}

// MPMS3 files: one specimen per loop, at the temperatures and with the first and last
// fields (in Oe, rounded) that the package's tests expect; the loops in DC mode read from
// the free-centre fit.
TEST(QuantumDesignRealData, Mpms3LoopsAtTheirTemperaturesWithTheirEndFields) {
  if (!fs::is_directory(kMpms3)) GTEST_SKIP() << testing::NoRealDataAt(kMpms3);
  struct Case {
    const char* file;
    const char* name;
    double kelvin;
    double startOe, endOe;
  };
  const Case cases[] = {
      {"Pd_std1.dat", "Pd_std 300K", 300, -70000, -70000},
      {"dataset2/mvsh5.dat", "mvsh1 293K", 293, -70000, -70000},
      {"dataset3/mvsh6.dat", "KMK242 300K", 300, -70000, -70000},
      {"dataset4/mvsh9.dat", "[Er_TMSCOT_Cl_THF]2 2K", 2, 0, 70000},  // from its initial curve
      {"dataset5/mvsh12.dat", "KMK245 300K", 300, -70000, -70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QuantumDesignImport r = Read(kMpms3 / c.file);
    ASSERT_EQ(r.specimens.size(), 1u);
    const ImportedSpecimen& s = r.specimens[0];
    EXPECT_EQ(s.name, c.name);
    ASSERT_TRUE(s.temperatureK);
    EXPECT_EQ(std::round(*s.temperatureK), c.kelvin);
    EXPECT_EQ(std::round(s.loop.points.front().fieldMt * 10), c.startOe);
    EXPECT_EQ(std::round(s.loop.points.back().fieldMt * 10), c.endOe);
  }
}

// The palladium standard (260.4 mg): its high-field slope per mass, 1E-8 m3/kg on the page
// (the number of 1E-6 emu/(g Oe)), against 5.25 at room temperature, the value palladium
// reference samples are given with.
TEST(QuantumDesignRealData, PalladiumStandardGivesItsKnownSusceptibility) {
  if (!fs::is_directory(kMpms3)) GTEST_SKIP() << testing::NoRealDataAt(kMpms3);
  testing::ScratchDirectory dir;
  const testing::ProgramResult imported =
      testing::RunHystrem(dir.path(), {"--import", "PD.VSM", (kMpms3 / "Pd_std1.dat").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const auto row = BatchRow(dir, "PD.VSM");
  EXPECT_EQ(row.at("mass"), ".2604");
  EXPECT_NEAR(std::stod(row.at("high_field_slope_mass")), 5.25, 0.02 * 5.25);
}

TEST(QuantumDesignRealData, FilesWithoutALoopAreRefusedSayingWhatTheyHold) {
  if (!fs::is_directory(kPpms)) GTEST_SKIP() << testing::NoRealDataAt(kPpms);
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"empty_vsm.dat", "line 23: no data rows after the column names: the file holds no "
                        "measurement"},
      {"sample1.dat", "holds no hysteresis loop, only a temperature sweep at 0 mT, 300 to 120 "
                      "K (19 points, lines 22 to 40)"},
      {"sample2.DAT", "no moment column"},
      {"sample4.dat", "only a field sweep from 999.9 to 876.6 mT that is no loop"},
  };
  testing::ScratchDirectory dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::ProgramResult r =
        testing::RunHystrem(dir.path(), {"--import", "OUT.VSM", (kPpms / c.file).string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "OUT.VSM"));
  }
}

// Every instrument file of the shared folder that an importer recognises: --batch on it
// gives the rows (the file column aside) of importing it first and running --batch on the
// result, or the import's refusal.
TEST(QuantumDesignRealData, BatchOnEverySharedInstrumentFileGivesTheRowsOfItsImport) {
  if (!fs::is_directory(kSources)) GTEST_SKIP() << "no example data at " << kSources;
  const auto withoutFile = [](const std::string& table) {
    std::string kept;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
      std::size_t cut = line.rfind('"', 0) == 0 ? line.find('"', 1) + 1 : 0;
      cut = line.find(',', cut);
      kept += (cut == std::string::npos ? line : line.substr(cut)) + "\n";
    }
    return kept;
  };
  testing::ScratchDirectory dir;
  int compared = 0, refused = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
    if (!entry.is_regular_file() || RecognisedImporterOfFile(entry.path().string()) == nullptr) {
      continue;
    }
    const std::string file = entry.path().string();
    SCOPED_TRACE(file);
    const testing::ProgramResult imported =
        testing::RunHystrem(dir.path(), {"--import", "OUT.VSM", file});
    const testing::ProgramResult direct = testing::RunHystrem(dir.path(), {"--batch", file});
    if (imported.status != 0) {
      EXPECT_EQ(direct.status, imported.status);
      ++refused;
      continue;
    }
    const testing::ProgramResult batch = testing::RunHystrem(dir.path(), {"--batch", "OUT.VSM"});
    fs::remove(dir.path() / "OUT.VSM");
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(withoutFile(direct.out), withoutFile(batch.out));
    ++compared;
  }
  EXPECT_GT(compared, 20);
  EXPECT_GT(refused, 5);
}

}  // namespace
}  // namespace hystrem
