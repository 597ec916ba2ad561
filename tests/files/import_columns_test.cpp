// Plain column files: the columns and units from the header or from the options, the
// separators, the curve kind from the fields, and the files and options refused.

#include "files/import_columns.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "files/import_text.h"
#include "platform/error.h"
#include "support/expect_error.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

ImportedSpecimen Read(const std::string& text, const ColumnOptions& options = {}) {
  return ReadColumnLines("dir/p.txt", SplitImportLines(text), options);
}

TEST(ColumnReader, TabSeparatedLoopWithUnitsInItsHeader) {
  const std::string path = testing::ImportFixture("P1.txt");
  const ImportedSpecimen s = ReadColumnLines(path, ReadImportLines(path), {});
  EXPECT_EQ(s.name, "P1");
  ASSERT_EQ(s.loop.points.size(), 25u);
  EXPECT_TRUE(s.backfield.empty() && s.irm.empty());
  // Line 3: "500.00\t2.050000e-03": mT as given, emu x 1000.
  EXPECT_EQ(s.loop.points[0].line, 3);
  EXPECT_DOUBLE_EQ(s.loop.points[0].fieldMt, 500);
  EXPECT_NEAR(s.loop.points[0].momentUam2, 2.05, 1e-12);
  EXPECT_FALSE(s.loop.points[0].momentErrorUam2);
}

TEST(ColumnReader, ColumnsAndUnitsFromHeaderOrOptions) {
  struct Case {
    const char* why;
    std::string text;
    ColumnOptions options;
    double fieldMt, momentUam2, fieldErrorMt, momentErrorUam2;  // of the first point; -1: none
  };
  ColumnOptions units;
  units.fieldUnit = "Oe";
  units.momentUnit = "emu";
  ColumnOptions columns = units;
  ParseColumnList("3,1,,2", columns);
  ColumnOptions perMass;
  perMass.massG = 0.5;
  const Case cases[] = {
      {"names with units in brackets, commas, errors named", 
       "H [T],M [Am2],M err [Am2]\n0.1,2e-6,1e-8\n-0.1,-2e-6,1e-8\n", {}, 100, 2, -1, 0.01},
      {"blank-separated, units from the options, no header", "1000 0.002\n-1000 -0.002\n",
       units, 100, 2, -1, -1},
      {"--columns picks and orders them", "0.002 1e-5 1000\n-0.002 1e-5 -1000\n", columns, 100,
       2, -1, 0.01},
      {"a moment per mass times --mass", "B (mT)\tM (Am2/kg)\n10\t4e-3\n-10\t-4e-3\n", perMass,
       10, 2, -1, -1},
      {"A/m is mu0 H", "H (A/m),m (uAm2)\n795774.7,1\n-795774.7,-1\n", {}, 1000, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ImportedSpecimen s = Read(c.text, c.options);
    ASSERT_EQ(s.loop.points.size(), 2u);
    const ImportPoint& p = s.loop.points[0];
    EXPECT_NEAR(p.fieldMt, c.fieldMt, 1e-3);
    EXPECT_NEAR(p.momentUam2, c.momentUam2, 1e-9);
    EXPECT_EQ(p.fieldErrorMt.value_or(-1), c.fieldErrorMt);
    EXPECT_NEAR(p.momentErrorUam2.value_or(-1), c.momentErrorUam2, 1e-12);
  }
  // Fields of one sign: a backfield curve or an IRM acquisition.
  EXPECT_EQ(Read("0 5\n-10 3\n-20 -1\n", units).backfield.points.size(), 3u);
  EXPECT_EQ(Read("0 1\n10 3\n20 5\n", units).irm.points.size(), 3u);
}

TEST(ColumnReader, NotFiniteNumbersAreSaidWithTheirLine) {
  const ImportedSpecimen s = Read("Field (mT),Moment (emu)\n10,1\nnan,2\n-10,inf\n-20,-1\n");
  EXPECT_EQ(s.loop.points.size(), 2u);
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_EQ(WarningText(s.warnings[0]),
            "dir/p.txt: line 3: a NaN or an infinity: the line is left out");
  EXPECT_EQ(s.warnings[1].line, 4);
}

TEST(ColumnReader, RefusesWhatItCannotKnow) {
  ColumnOptions columns;
  ParseColumnList("1,4", columns);
  ColumnOptions perMass;
  perMass.fieldUnit = "mT";
  perMass.momentUnit = "emu/g";
  struct Case {
    const char* why;
    std::string text;
    ColumnOptions options;
    const char* message;
  };
  const Case cases[] = {
      {"no units", "1 2\n3 4\n", {},
       "dir/p.txt: line 1: the unit of the field and the moment are not known: give "
       "--field-unit (T, mT, Oe, A/m) and --moment-unit (Am2, emu, Am2/kg, emu/g)"},
      {"the moment's unit missing", "Field (mT),Moment\n1,2\n", {},
       "dir/p.txt: line 1: the unit of the moment is not known: give --field-unit (T, mT, Oe, "
       "A/m) and --moment-unit (Am2, emu, Am2/kg, emu/g)"},
      {"an unknown unit", "Field (furlong),Moment (emu)\n1,2\n", {},
       "dir/p.txt: line 1: unknown field unit \"furlong\" (T, mT, Oe, A/m are known)"},
      {"a per-mass moment without --mass", "1 2\n", perMass,
       "dir/p.txt: line 1: the moment is per unit mass (emu/g): give the specimen's mass with "
       "--mass"},
      {"a column that is not there", "1 2\n", columns,
       "dir/p.txt: line 1: no column 4: the lines hold 2 numbers"},
      {"header without field and moment", "Time,Temp\n1,2\n", {},
       "dir/p.txt: line 1: the header names no field and moment columns: give --columns "
       "(example: --columns 1,2)"},
      {"text among the data", "Field (mT),Moment (emu)\n1,2\nend of run\n", {},
       "dir/p.txt: line 3: \"end of run\" among the data is not a line of numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(testing::Throws<HystremError>([&] { Read(c.text, c.options); }, c.message));
  }
  for (const char* bad : {"1", "1,2,3,4,5", "0,1", "a,2", ",2"}) {
    ColumnOptions options;
    EXPECT_THROW(ParseColumnList(bad, options), std::invalid_argument) << bad;
  }
}

TEST(ColumnReader, RecognisesNumbersOrAFieldAndMomentHeaderOnly) {
  EXPECT_TRUE(IsColumnsFirstLine("1.5, -2e-3"));
  EXPECT_TRUE(IsColumnsFirstLine("Field (mT)\tMoment (emu)"));
  EXPECT_TRUE(IsColumnsFirstLine("H M"));
  // A measurement file, its note naming a field and a moment.
  EXPECT_FALSE(IsColumnsFirstLine("\"AMO\",\"S1\",1,\"S1.hys: moment vs. field\""));
  EXPECT_FALSE(IsColumnsFirstLine("Direct moment vs. field, 2 segments"));  // one item names both
  EXPECT_TRUE(IsColumnsFirstLine("# made-up loop"));
  EXPECT_FALSE(IsColumnsFirstLine("Sample S1, measured 2024"));
  EXPECT_FALSE(IsColumnsFirstLine("42"));
}

}  // namespace
}  // namespace hystrem
