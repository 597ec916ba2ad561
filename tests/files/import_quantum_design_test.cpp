// Quantum Design data files: the columns and units a loop is read from, the point
// uncertainty from the file's standard error, the header's name and mass, the splitting of
// a file into loops by temperature and sweep, and the files the reader refuses.
//
// Q1.dat is a PPMS VSM loop at 300 K (descending from +500 mT, then ascending, one status
// row without a moment), Q2.dat an MPMS3 DC file with a loop and initial curve at 5 K, rows
// without a moment while warming, a loop at 300 K and a temperature sweep at 100 mT, and
// Q3.dat an older MPMS file holding only a temperature sweep at zero field.

#include "files/import_quantum_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/import_text.h"
#include "platform/error.h"
#include "support/expect_error.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

using testing::ImportFixture;

QuantumDesignImport Read(const std::string& fixture) {
  const std::string path = ImportFixture(fixture);
  return ReadQuantumDesignLines(path, ReadImportLines(path));
}

QuantumDesignImport ReadText(const std::string& text) {
  return ReadQuantumDesignLines("x.dat", SplitImportLines(text));
}

// The header and column line of a small file; `rows` follow.
std::string File(const std::string& columns, const std::string& rows,
                 const std::string& info = "INFO,R1,SAMPLE_MATERIAL\n") {
  return "[Header]\n" + info + "[Data]\n" + columns + "\n" + rows;
}

// A loop of 4 + 4 points through zero field, at 10 K: field (Oe) and moment (emu).
std::string LoopRows(double kelvin) {
  std::string rows;
  for (const double h : {1000, 500, -500, -1000, -500, 500, 1000}) {
    rows += std::to_string(kelvin) + "," + std::to_string(h) + "," +
            std::to_string(h > 0 ? 1e-3 : -1e-3) + "\n";
  }
  return rows;
}

TEST(QuantumDesignReader, PpmsVsmLoopInMilliteslaAndMicroAm2WithItsStandardErrors) {
  const QuantumDesignImport r = Read("Q1.dat");
  ASSERT_EQ(r.specimens.size(), 1u);
  const ImportedSpecimen& s = r.specimens[0];
  EXPECT_EQ(s.name, "Q1rock 300K");
  EXPECT_EQ(s.note, "Q1.dat: lines 14 to 54; basalt, chip 2");  // the comment holds a comma
  ASSERT_TRUE(s.massG);
  EXPECT_DOUBLE_EQ(*s.massG, 0.0125);  // 12.5 mg
  ASSERT_TRUE(s.temperatureK);
  EXPECT_NEAR(*s.temperatureK, 300, 0.2);
  ASSERT_EQ(s.loop.points.size(), 41u);
  // Line 14: ",1010.00,300.0000,5000.118,2.051887E-03,2.000E-06,1".
  const ImportPoint& first = s.loop.points.front();
  EXPECT_EQ(first.line, 14);
  EXPECT_NEAR(first.fieldMt, 500.0118, 1e-9);
  EXPECT_NEAR(first.momentUam2, 2.051887, 1e-9);
  ASSERT_TRUE(first.momentErrorUam2);
  EXPECT_NEAR(*first.momentErrorUam2, 0.002, 1e-12);
  ASSERT_TRUE(first.timeS);
  EXPECT_EQ(*first.timeS, 1010);
  EXPECT_TRUE(s.warnings.empty());
  ASSERT_EQ(r.summary.size(), 1u);
  EXPECT_EQ(r.summary[0], "Q1.dat: 1 row without a field or a moment skipped");
}

TEST(QuantumDesignReader, Mpms3FileGivesOneSpecimenPerLoopAndSaysWhatItLeftOut) {
  const QuantumDesignImport r = Read("Q2.dat");
  ASSERT_EQ(r.specimens.size(), 2u);
  // The DC scan's moment: "Moment (emu)" is empty in every row.
  const ImportedSpecimen& cold = r.specimens[0];
  EXPECT_EQ(cold.name, "Q2 5K");
  ASSERT_TRUE(cold.massG);
  EXPECT_DOUBLE_EQ(*cold.massG, 0.0032);
  // The initial curve stays with its loop: from zero field, 9 + 17 + 16 points.
  ASSERT_EQ(cold.loop.points.size(), 42u);
  EXPECT_NEAR(cold.loop.points.front().fieldMt, 0, 0.1);
  EXPECT_NEAR(cold.loop.points.back().fieldMt, 7000, 0.1);
  EXPECT_NEAR(cold.loop.points[1].momentUam2, 38.40739, 1e-6);
  EXPECT_NEAR(*cold.loop.points[1].momentErrorUam2, 0.01, 1e-12);
  const ImportedSpecimen& warm = r.specimens[1];
  EXPECT_EQ(warm.name, "Q2 300K");
  // The temperature sweep that starts at the loop's temperature takes its first point.
  ASSERT_EQ(warm.loop.points.size(), 33u);
  EXPECT_NEAR(warm.loop.points.front().fieldMt, 7000, 0.1);
  EXPECT_NEAR(warm.loop.points.back().fieldMt, 7000, 0.1);
  const std::vector<std::string> summary = {
      "Q2.dat: 4 rows without a field or a moment skipped",
      "Q2.dat: left out: a temperature sweep at 100 mT, 300 to 100 K (6 points, lines 90 to "
      "95)"};
  EXPECT_EQ(r.summary, summary);
}

TEST(QuantumDesignReader, LoopsSplitByTemperatureAndByRepeatedSweep) {
  const std::string columns = "Temperature (K),Magnetic Field (Oe),Moment (emu)";
  struct Case {
    const char* why;
    std::string rows;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"2, 4 and 6 K stay apart (0.5 K tolerance below 50 K)",
       LoopRows(2) + LoopRows(4.02) + LoopRows(6), {"R1 2K", "R1 4K", "R1 6K"}},
      {"two loops at one temperature (within 1 % above 50 K), told apart by their sweeps",
       LoopRows(299.6) + LoopRows(300.3), {"R1 300K", "R1 300K 2"}},
      {"a temperature below 10 K keeps its tenths", LoopRows(2.5), {"R1 2.5K"}},
      {"the same temperature again after another is a loop of its own",
       LoopRows(5) + LoopRows(300) + LoopRows(5), {"R1 5K", "R1 300K", "R1 5K 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QuantumDesignImport r = ReadText(File(columns, c.rows));
    std::vector<std::string> names;
    for (const auto& s : r.specimens) names.push_back(s.name);
    EXPECT_EQ(names, c.names);
  }
  // Without a temperature column the loops are told apart by their sweeps only, and the
  // name is the sample's.
  std::string rows;
  for (const double h : {1000, 0, -1000, 0, 1000, 0, -1000, 0, 1000}) {
    rows += std::to_string(h) + "," + (h >= 0 ? "1e-3" : "-1e-3") + "\n";
  }
  const QuantumDesignImport r = ReadText(File("Field (Oe),Moment (emu)", rows));
  ASSERT_EQ(r.specimens.size(), 2u);
  EXPECT_EQ(r.specimens[0].name, "R1");
  EXPECT_EQ(r.specimens[0].loop.points.size(), 4u);  // down and up: one loop
  EXPECT_EQ(r.specimens[1].loop.points.size(), 5u);
  EXPECT_FALSE(r.specimens[0].temperatureK);
}

TEST(QuantumDesignReader, HeaderFormsOfNameAndMass) {
  const std::string columns = "Temperature (K),Magnetic Field (Oe),Moment (emu)";
  struct Case {
    const char* info;
    const char* name;
    double massG;  // 0: none
  };
  const Case cases[] = {
      {"INFO,KMK 7,SAMPLE_MATERIAL\nINFO,1.38,SAMPLE_MASS\n", "KMK 7 10K", 0.00138},
      {"INFO, NAME, powder in capsule\nINFO, WEIGHT, 2.5\n", "powder in capsule 10K", 0.0025},
      {"INFO,,SAMPLE_MATERIAL\nINFO,,SAMPLE_MASS\n", "x 10K", 0},  // the file's name
      {"INFO,S\xC3\xA3o Jo\xC3\xA3o,SAMPLE_MATERIAL\n", "Sao Joao 10K", 0},  // no ã in CP437
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    const QuantumDesignImport r = ReadText(File(columns, LoopRows(10), c.info));
    ASSERT_EQ(r.specimens.size(), 1u);
    EXPECT_EQ(r.specimens[0].name, c.name);
    EXPECT_EQ(r.specimens[0].massG.value_or(0), c.massG);
  }
  const QuantumDesignImport r = ReadText(
      File(columns, LoopRows(10), "INFO,S\xC3\xA3o Jo\xC3\xA3o,SAMPLE_MATERIAL\n"));
  ASSERT_EQ(r.specimens[0].warnings.size(), 1u);
  EXPECT_EQ(r.specimens[0].warnings[0].message,
            "\"S\xC3\xA3o Jo\xC3\xA3o\" is written as \"Sao Joao\": code page 437 lacks some of "
            "its letters");
}

TEST(QuantumDesignReader, NotFiniteNumbersAreSaidWithTheirLine) {
  const std::string rows = LoopRows(10) + "10,nan,1e-3\n" + "10,200,inf\n";
  const QuantumDesignImport r =
      ReadText(File("Temperature (K),Magnetic Field (Oe),Moment (emu)", rows));
  ASSERT_EQ(r.specimens.size(), 1u);
  EXPECT_EQ(r.specimens[0].loop.points.size(), 7u);
  ASSERT_EQ(r.specimens[0].warnings.size(), 2u);
  EXPECT_EQ(WarningText(r.specimens[0].warnings[0]),
            "x.dat: line 12: \"nan\" in \"Magnetic Field (Oe)\" is not a finite number: the "
            "row is left out");
  EXPECT_EQ(r.specimens[0].warnings[1].line, 13);
}

TEST(QuantumDesignReader, RefusesFilesWithoutALoopSayingWhatTheyHold) {
  const std::string columns = "Temperature (K),Magnetic Field (Oe),Moment (emu)";
  struct Case {
    const char* why;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"no data rows", File(columns, ""),
       "x.dat: line 4: no data rows after the column names: the file holds no measurement (an "
       "empty file, or one whose measurement was stopped before its first point)"},
      {"no [Data] line", "[Header]\nINFO,R1,SAMPLE_MATERIAL\n",
       "x.dat: no \"[Data]\" line: the header is all the file holds"},
      {"no moment column", File("Temperature (K),Magnetic Field (Oe),Bridge 1 (ohms)", "1,2,3\n"),
       "x.dat: line 4: no moment column (\"Moment (emu)\", \"DC Moment Free Ctr (emu)\" or "
       "\"Long Moment (emu)\"): not a magnetisation measurement"},
      {"unknown unit", File("Magnetic Field (G),Moment (emu)", "1,2\n"),
       "x.dat: line 4: the field column \"Magnetic Field (G)\" has an unknown unit"},
      {"text in a number column", File(columns, "10,100,1e-3\n10,abc,1e-3\n"),
       "x.dat: line 6: \"abc\" in \"Magnetic Field (Oe)\" is not a number"},
      {"a time series", File(columns, "10,100,1e-3\n10,100,1e-3\n10,100.2,1e-3\n"),
       "x.dat: holds no hysteresis loop, only a time series at 10 mT and 10K (3 points, lines 5 "
       "to 7)"},
      {"part of a sweep",
       File(columns, "100,10000,1e-3\n100,9000,1e-3\n100,8000,1e-3\n"),
       "x.dat: holds no hysteresis loop, only a field sweep from 1000 to 800 mT that is no loop "
       "(no sweep through zero field) at 100K (3 points, lines 5 to 7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(testing::Throws<HystremError>([&] { ReadText(c.text); }, c.message));
  }
  EXPECT_TRUE(testing::Throws<HystremError>(
      [] { Read("Q3.dat"); },
      ::testing::HasSubstr("holds no hysteresis loop, only a temperature sweep at 0 mT, 300 to "
                           "160 K (8 points, lines 8 to 15)")));
}

}  // namespace
}  // namespace hystrem
