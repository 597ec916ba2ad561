// VFTB data files: the curve kind from its fields, the moment from the magnetisation per
// gram and the header's weight, the measured standard deviation as the moment's
// uncertainty, and the files the reader refuses.

#include "files/import_vftb.h"

#include <gtest/gtest.h>

#include <string>

#include "files/import_specimen.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

const char* const kHeading =
    " field / Oe\tmag / emu / g\ttemp / centigrade\ttime / s\tstd dev / %\tsuscep / emu / g / 20\n";

std::string Vftb(const std::string& header, const std::string& rows) {
  return header + "\n\nSet 1:\n" + kHeading + rows;
}

std::string Write(const testing::ScratchDirectory& dir, const std::string& name,
                  const std::string& text) {
  const std::string path = (dir.path() / name).string();
  testing::WriteBytes(path, text);
  return path;
}

TEST(VftbReader, LoopAndBackfieldOfOneSpecimenInMicroAm2WithTheirDeviations) {
  testing::ScratchDirectory dir;
  // 200 mg: 0.05 emu/g is 0.01 emu = 10 uAm2; 2 % of it is 0.2 uAm2.
  const std::string loop = Write(
      dir, "hys.001",
      Vftb("name: hem4,1\tweight: 200 mg",
           "10.\t0.01\t24.\t0.\t2\tn/a\n5000.\t0.05\t24.\t1.\t2\tn/a\n0.\t0.03\t24.\t2.\t2\tn/a\n"
           "-5000.\t-0.05\t24.\t3.\tn/a\tn/a\n5000.\t0.05\t24.\t4.\t1\tn/a\n"));
  const ImportedSpecimen s = ReadVftbFile(loop);
  EXPECT_EQ(s.name, "hem4,1");
  ASSERT_TRUE(s.massG);
  EXPECT_DOUBLE_EQ(*s.massG, 0.2);
  ASSERT_EQ(s.loop.points.size(), 5u);
  EXPECT_TRUE(s.backfield.empty() && s.irm.empty());
  const ImportPoint& tip = s.loop.points[1];
  EXPECT_DOUBLE_EQ(tip.fieldMt, 500);
  EXPECT_NEAR(tip.momentUam2, 10, 1e-9);
  ASSERT_TRUE(tip.momentErrorUam2);
  EXPECT_NEAR(*tip.momentErrorUam2, 0.2, 1e-12);
  EXPECT_FALSE(s.loop.points[3].momentErrorUam2);  // "n/a"
  ASSERT_TRUE(tip.timeS);
  EXPECT_EQ(*tip.timeS, 1);
  EXPECT_EQ(tip.line, 6);

  // A backfield curve (reverse fields only), with a time column that does not advance.
  const std::string dcd = Write(dir, "dcd.001",
                                Vftb("name: hem4,1\tweight: 200 mg",
                                     "0.\t0.02\t24.\t0.\t1\tn/a\n-100.\t0.01\t24.\t0.\t1\tn/a\n"
                                     "-300.\t-0.01\t24.\t0.\t1\tn/a\n"));
  const ImportedSpecimen b = ReadVftbFile(dcd);
  EXPECT_EQ(b.name, "hem4,1");
  ASSERT_EQ(b.backfield.points.size(), 3u);
  EXPECT_TRUE(b.loop.empty());
  EXPECT_FALSE(b.backfield.points[0].timeS);
  EXPECT_NE(b.note.find("VFTB backfield curve"), std::string::npos);
}

TEST(VftbReader, NotFiniteNumbersAreSaidWithTheirLine) {
  testing::ScratchDirectory dir;
  const ImportedSpecimen s = ReadVftbFile(Write(
      dir, "nan.001",
      Vftb("name: n1\tweight: 200 mg",
           "10.\t0.01\t24.\t0.\t2\tn/a\nNaN\t0.05\t24.\t1.\t2\tn/a\n-10.\t-inf\t24.\t2.\t2\tn/a\n"
           "-5000.\t-0.05\t24.\t3.\tn/a\tn/a\n5000.\t0.05\t24.\t4.\t1\tn/a\n")));
  EXPECT_EQ(s.loop.points.size(), 3u);
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_EQ(s.warnings[0].line, 6);
  EXPECT_EQ(s.warnings[0].message, "a NaN or an infinity: the line is left out");
  EXPECT_EQ(s.warnings[1].line, 7);
}

TEST(VftbReader, RefusesWhatItCannotRead) {
  testing::ScratchDirectory dir;
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"per gram without a weight",
       Vftb("name: x", "0.\t0.01\t24.\t0.\t1\tn/a\n-100.\t0.01\t24.\t0.\t1\tn/a\n"),
       "line 1: the magnetisation is per unit mass, but the header gives no weight"},
      {"no field column",
       "name: x\tweight: 1 mg\n\nSet 1:\n temp / centigrade\tmag / emu / g\n1\t2\n",
       "line 4: no \"field\" and \"mag\" columns"},
      {"a text in the data", Vftb("name: x\tweight: 1 mg", "0.\tabc\t24.\t0.\t1\tn/a\n"),
       "line 5: \"0.\tabc\t24.\t0.\t1\tn/a\" is not a data line"},
      {"a thermomagnetic run",
       Vftb("name: x\tweight: 1 mg",
            "3000.\t0.01\t24.\t0.\t1\tn/a\n3000.\t0.009\t300.\t10.\t1\tn/a\n"
            "3000.\t0.002\t600.\t20.\t1\tn/a\n"),
       "the field hardly changes"},
      {"an unknown field unit",
       "name: x\tweight: 1 mg\n\nSet 1:\n field / G\tmag / emu / g\n1\t2\n",
       "line 4: unknown field unit \"g\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(dir, "bad.001", c.text);
    EXPECT_TRUE(testing::Throws<HystremError>(
        [&] { ReadVftbFile(path); },
        ::testing::AllOf(::testing::HasSubstr(c.message), ::testing::HasSubstr(path))));
  }
}

}  // namespace
}  // namespace hystrem
