// MagIC text files: tables, experiments grouped into specimens, moments from magn_mass and
// the weight of another file's specimens table, specimens measured more than once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/import_magic.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

using namespace testing;

std::vector<double> Fields(const ImportCurve& curve) {
  std::vector<double> fields;
  for (const auto& p : curve.points) fields.push_back(p.fieldMt);
  return fields;
}

std::vector<double> Moments(const ImportCurve& curve) {
  std::vector<double> moments;
  for (const auto& p : curve.points) moments.push_back(p.momentUam2);
  return moments;
}

const ImportedSpecimen& Named(const std::vector<ImportedSpecimen>& specimens,
                              const std::string& name) {
  for (const auto& s : specimens) {
    if (s.name == name) return s;
  }
  throw std::runtime_error("no specimen " + name);
}

template <typename T>
void ExpectNear(const std::vector<T>& actual, const std::vector<T>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

TEST(MagicReader, ExperimentsBecomeCurvesWithWeightsFromASpecimensTable) {
  std::vector<ImportWarning> warnings;
  const auto specimens = MagicSpecimens(
      {ReadMagicFile(ImportFixture("M1_measurements.txt")), ReadMagicFile(ImportFixture("M1_specimens.txt"))},
      std::nullopt, warnings);
  ASSERT_EQ(specimens.size(), 2u);

  const ImportedSpecimen& one = Named(specimens, "SP-1");
  ExpectNear(Fields(one.loop), {500, 300, 100, 0, -100, -300, -500, -300, -100, 0, 100, 300, 500});
  EXPECT_NEAR(one.loop.points.front().momentUam2, 4, 1e-9);  // magn_moment, Am2
  EXPECT_EQ(one.loop.points.front().line, 3);
  ExpectNear(Fields(one.backfield), {0, -20, -40, -60, -100});  // treat_dc_field
  EXPECT_TRUE(one.irm.empty());
  EXPECT_DOUBLE_EQ(one.massG.value_or(0), 0.25);  // weight 2.5E-04 kg
  EXPECT_FALSE(one.saturatingFieldMt.has_value());

  // magn_mass (Am2/kg) times the weight: the experiment's own row when it names the
  // experiment (1.2E-05 kg), else the specimen's LP-MASS row (1.0E-05 kg).
  const ImportedSpecimen& two = Named(specimens, "SP-2");
  ExpectNear(Moments(two.irm), {1, 9, 15, 19});
  ExpectNear(Moments(two.backfield), {24, 19.2, 4.8, -9.6, -20.4});
  EXPECT_NEAR(two.massG.value_or(0), 0.012, 1e-12);
  EXPECT_NEAR(two.saturatingFieldMt.value_or(0), 1000, 1e-9);  // rem_sratio_forward

  // The LP-X rows are named, not silently skipped.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].message.find("3 rows of other experiments"), std::string::npos);
  EXPECT_NE(warnings[0].message.find("LP-X"), std::string::npos);
}

TEST(MagicReader, MagnMassWithoutAWeightNeedsTheMassOption) {
  std::vector<ImportWarning> warnings;
  const MagicFile measurements = ReadMagicFile(ImportFixture("M1_measurements.txt"));
  // Line 25: the first row of SP-2-BF, its first curve read.
  EXPECT_TRUE(ThrowsError([&] { MagicSpecimens({measurements}, std::nullopt, warnings); },
                          ::testing::HasSubstr("weight of specimen SP-2"),
                          ImportFixture("M1_measurements.txt"), 25));
  const auto specimens = MagicSpecimens({measurements}, 0.5, warnings);
  ExpectNear(Moments(Named(specimens, "SP-2").irm), {50, 450, 750, 950});
}

TEST(MagicReader, ASpecimenMeasuredTwiceGivesOneBlockPerLoopPairedByTime) {
  std::vector<ImportWarning> warnings;
  const auto specimens = MagicSpecimens({ReadMagicFile(ImportFixture("M2_multi.txt"))}, std::nullopt,
                                        warnings);
  ASSERT_EQ(specimens.size(), 3u);
  // In measuring order: loop L1 with B1 (15 min later), B2 alone (B1 is nearer to L1), then
  // L2 with B3.
  EXPECT_EQ(specimens[0].name, "FG-3#1");
  EXPECT_EQ(specimens[0].loop.label, "L1");
  EXPECT_EQ(specimens[0].backfield.label, "B1");
  EXPECT_EQ(specimens[1].name, "FG-3#2");
  EXPECT_TRUE(specimens[1].loop.empty());
  EXPECT_EQ(specimens[1].backfield.label, "B2");
  EXPECT_EQ(specimens[2].name, "FG-3#3");
  EXPECT_EQ(specimens[2].loop.label, "L2");
  EXPECT_EQ(specimens[2].backfield.label, "B3");
  // B1's rows stand in reverse order; their sequence numbers give the measuring order.
  ExpectNear(Fields(specimens[0].backfield), {0, -10, -20, -50});
  // Moments are magn_mass times the weight of the same file's specimens table (2E-05 kg).
  EXPECT_NEAR(specimens[0].loop.points.front().momentUam2, 40, 1e-9);
  for (const auto& s : specimens) {
    EXPECT_NEAR(s.massG.value_or(0), 0.02, 1e-12);
    ASSERT_FALSE(s.warnings.empty());
    EXPECT_NE(s.warnings.back().message.find("was measured 3 times"), std::string::npos);
  }
  // The block without a loop knows the specimen's largest field from its other blocks.
  EXPECT_NEAR(specimens[1].otherFieldMaxMt, 500, 1e-9);
}

TEST(MagicReader, RefusesFilesItCannotRead) {
  struct Case {
    const char* name;
    const char* bytes;
    long line;
    const char* words;
  };
  const Case cases[] = {
      {"plain.txt", "specimen\tmagn_moment\nA\t1\n", 1, "not a MagIC text file"},
      {"v2.txt", "tab\tmagic_measurements\ner_specimen_name\tmeasurement_magn_moment\nA\t1\n", 2,
       "data model 2"},
      {"nocolumns.txt", "tab\tmeasurements\nspecimen\tmagn_moment\nA\t1\n", 2,
       "no specimen or method_codes column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempFile(c.name, c.bytes);
    EXPECT_TRUE(ThrowsError(
        [&] {
          std::vector<ImportWarning> warnings;
          MagicSpecimens({ReadMagicFile(path)}, std::nullopt, warnings);
        },
        ::testing::HasSubstr(c.words), path, c.line));
  }
}

TEST(MagicReader, RowsWithoutAFieldOrMomentAreNamed) {
  const std::string path = WriteTempFile(
      "gaps.txt",
      "tab\tmeasurements\r\nspecimen\tmethod_codes\tmeas_field_dc\tmagn_moment\r\n"
      "A\tLP-HYS\t0.5\t1e-6\r\nA\tLP-HYS\t\t1e-6\r\nA\tLP-HYS\t-0.5\t\r\n"
      "A\tLP-HYS\t-0.4\t-0.9e-6\r\n");
  std::vector<ImportWarning> warnings;
  const auto specimens = MagicSpecimens({ReadMagicFile(path)}, std::nullopt, warnings);
  ASSERT_EQ(specimens.size(), 1u);
  ExpectNear(Fields(specimens[0].loop), {500, -400});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].line, 4);
  EXPECT_NE(warnings[0].message.find("no field"), std::string::npos);
  EXPECT_EQ(warnings[1].line, 5);
  EXPECT_NE(warnings[1].message.find("no moment"), std::string::npos);
}

TEST(MagicReader, IsoTimes) {
  EXPECT_EQ(ParseIsoTime("1970-01-01"), 0.0);
  EXPECT_EQ(ParseIsoTime("1970-01-02T00:00:00Z"), 86400.0);
  EXPECT_EQ(ParseIsoTime("2009-11-23T15:18:00.000-06:00"), 1259011080.0);
  EXPECT_EQ(ParseIsoTime("2009-11-23T21:18:00+00:00"), 1259011080.0);
  EXPECT_EQ(ParseIsoTime("2000-03-01 12:30"), 951913800.0);
  EXPECT_FALSE(ParseIsoTime("23/11/2009").has_value());
  EXPECT_FALSE(ParseIsoTime("").has_value());
  EXPECT_FALSE(ParseIsoTime("2009-11-23T15").has_value());
}

}  // namespace
}  // namespace hystrem
