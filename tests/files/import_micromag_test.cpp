// MicroMag data files: the curves as measured, in mT and uAm2, from both unit systems, and
// the files the reader refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/import_micromag.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

using namespace testing;

struct CurveExpectation {
  const char* file;
  const char* name;
  std::size_t loop, irm, backfield;  // points of each curve
  double firstFieldMt, firstMomentUam2;  // first point of the first non-empty curve
  double lastFieldMt, lastMomentUam2;    // last point of the last non-empty curve
  double saturatingFieldMt;              // 0: not recorded
};

TEST(MicroMagReader, CurvesInMilliteslaAndMicroAm2FromBothUnitSystems) {
  const CurveExpectation cases[] = {
      // Hybrid SI (T, Am2): initial curve and both branches, CR LF line ends.
      {"S1.hys", "S1", 28, 0, 0, 0, 0, 500, 50, 0},
      // cgs (Oe, emu), LF line ends, measured from +max.
      {"C2.hys", "C2", 14, 0, 0, 500, 2, 500, 2, 0},
      {"S1.irm", "S1", 0, 6, 0, 0, 0.1, 500, 35, 0},
      {"S1.dcd", "S1", 0, 0, 7, -0.004, 35.2, -200, -33, 1000},
      // cgs IRM + DCD in one file: segments go to the acquisition and the DCD curve.
      {"I4.txt", "I4", 0, 5, 5, 10, 0.05, -300, -1.6, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ImportedSpecimen s = ReadMicroMagFile(ImportFixture(c.file));
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.loop.points.size(), c.loop);
    EXPECT_EQ(s.irm.points.size(), c.irm);
    EXPECT_EQ(s.backfield.points.size(), c.backfield);
    std::vector<ImportPoint> all = s.loop.points;
    all.insert(all.end(), s.irm.points.begin(), s.irm.points.end());
    all.insert(all.end(), s.backfield.points.begin(), s.backfield.points.end());
    ASSERT_FALSE(all.empty());
    EXPECT_NEAR(all.front().fieldMt, c.firstFieldMt, 1e-9);
    EXPECT_NEAR(all.front().momentUam2, c.firstMomentUam2, 1e-9);
    EXPECT_NEAR(all.back().fieldMt, c.lastFieldMt, 1e-9);
    EXPECT_NEAR(all.back().momentUam2, c.lastMomentUam2, 1e-9);
    EXPECT_NEAR(s.saturatingFieldMt.value_or(0), c.saturatingFieldMt, 1e-9);
  }
}

TEST(MicroMagReader, KeepsLinesSegmentsAndTheHeaderMass) {
  const ImportedSpecimen loop = ReadMicroMagFile(ImportFixture("S1.hys"));
  // The data start on line 27; blank lines between the segments keep the line count.
  EXPECT_EQ(loop.loop.points.front().line, 27);
  EXPECT_EQ(loop.loop.points[6].line, 34);
  EXPECT_EQ(loop.loop.points.back().line, 56);
  EXPECT_EQ(loop.loop.points[5].segment, 1);
  EXPECT_EQ(loop.loop.points[6].segment, 2);
  EXPECT_EQ(loop.loop.points.back().segment, 3);
  EXPECT_FALSE(loop.massG.has_value());  // "N/A"
  EXPECT_NE(loop.note.find("Initial magnetization"), std::string::npos);

  // A cgs header gives the mass in g, and the reader says where it took it from.
  const ImportedSpecimen cgs = ReadMicroMagFile(ImportFixture("C2.hys"));
  ASSERT_TRUE(cgs.massG.has_value());
  EXPECT_DOUBLE_EQ(*cgs.massG, 0.025);
  EXPECT_NE(cgs.massCaution.find("in g"), std::string::npos);
}

std::string MicroMag(const std::string& type, const std::string& units,
                     const std::string& heading, const std::string& data) {
  return "MicroMag 2900/3900 Data File (Series 0016.002)\r\n" + type +
         "\r\n\r\nINSTRUMENT\r\nUnits of measure                " + units + "\r\n\r\n" +
         heading + data + "\r\nMicroMag 2900/3900 Data File ends\r\n";
}

TEST(MicroMagReader, HybridSiMassIsInKilograms) {
  const std::string file = WriteTempFile(
      "kg.hys",
      "MicroMag 2900/3900 Data File (Series 0016.002)\r\nDirect moment vs. field; Hysteresis "
      "loop\r\n\r\nINSTRUMENT\r\nUnits of measure                Hybrid SI\r\n\r\nSAMPLE\r\n"
      "Mass                           +12.50000E-06\r\n\r\n    Field         Moment\r\n"
      "     (T)          (Am2)\r\n+1.0E-01,+1.0E-06\r\n-1.0E-01,-1.0E-06\r\n");
  const ImportedSpecimen s = ReadMicroMagFile(file);
  ASSERT_TRUE(s.massG.has_value());
  EXPECT_NEAR(*s.massG, 0.0125, 1e-12);
}

// A NaN on the first data line once passed for a heading line and went unsaid.
TEST(MicroMagReader, NotFiniteNumbersAreSaidWithTheirLine) {
  std::string text = ReadBytes(ImportFixture("C2.hys"));
  text.replace(text.find("+5.000000E+03,+2.000000E-03"), 27, "+5.000000E+03,NaN");
  text.replace(text.find("+1.000000E+03,+1.500000E-03"), 27, "Inf,+1.500000E-03");
  const ImportedSpecimen s = ReadMicroMagFile(WriteTempFile("nan.hys", text));
  EXPECT_EQ(s.loop.points.size(), ReadMicroMagFile(ImportFixture("C2.hys")).loop.points.size() - 2);
  std::vector<long> lines;
  for (const auto& w : s.warnings) {
    if (w.message == "a NaN or an infinity: the line is left out") lines.push_back(w.line);
  }
  EXPECT_EQ(lines, (std::vector<long>{24, 26}));
}

TEST(MicroMagReader, ColumnUnitsDecideOverTheUnitSystem) {
  // The heading names the units of the numbers themselves.
  const std::string file =
      WriteTempFile("mixed.hys", MicroMag("Direct moment vs. field; Hysteresis loop", "cgs",
                                      "  Field   Moment\r\n  (T)     (Am2)\r\n",
                                      "+1.0E-01,+2.0E-06\r\n"));
  const ImportedSpecimen s = ReadMicroMagFile(file);
  ASSERT_EQ(s.loop.points.size(), 1u);
  EXPECT_NEAR(s.loop.points[0].fieldMt, 100, 1e-9);
  EXPECT_NEAR(s.loop.points[0].momentUam2, 2, 1e-9);
}

struct Refusal {
  const char* name;
  std::string bytes;
  long line;
  const char* words;
};

TEST(MicroMagReader, RefusesWithTheFileAndLine) {
  const std::string loop = "Direct moment vs. field; Hysteresis loop";
  const std::string heading = "  Field   Moment\r\n  (T)     (Am2)\r\n";
  const Refusal cases[] = {
      {"other.txt", "Field,Moment\r\n1,2\r\n", 1, "not a MicroMag data file"},
      {"forc.txt",
       MicroMag("Direct moment vs. field; First-order reversal curves", "cgs", heading,
                "1,2\r\n"),
       2, "first-order reversal curves"},
      {"thermal.txt", MicroMag("Direct moment vs. temperature", "cgs", heading, "1,2\r\n"), 2,
       "neither a hysteresis loop nor a remanence curve"},
      {"units.txt",
       MicroMag(loop, "furlongs", "  Field   Moment\r\n  (x)     (y)\r\n", "1,2\r\n"), 7,
       "unknown units"},
      {"normalised.txt",
       MicroMag(loop, "Hybrid SI", "  Field   Moment\r\n  (T)     (Am2/kg)\r\n", "1,2\r\n"), 7,
       "normalised"},
      {"text.txt", MicroMag(loop, "Hybrid SI", heading, "1,2\r\n3,4\r\noops\r\n"), 11,
       "not a line of numbers"},
      {"columns.txt", MicroMag(loop, "Hybrid SI", heading, "1,2\r\n3,4,5\r\n"), 10,
       "3 numbers where the others have 2"},
      {"empty.txt", MicroMag(loop, "Hybrid SI", heading, ""), 0, "no data lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempFile(c.name, c.bytes);
    EXPECT_TRUE(ThrowsError([&] { ReadMicroMagFile(path); }, ::testing::HasSubstr(c.words), path,
                            c.line));
  }
}

}  // namespace
}  // namespace hystrem
