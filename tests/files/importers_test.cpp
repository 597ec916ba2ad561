// The table of import formats: every kind of first line goes to exactly one format, so
// that a new row whose test is too loose shows here before it takes another format's files.

#include <gtest/gtest.h>

#include <string>

#include "files/importers.h"
#include "support/byte_files.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

using namespace testing;

// The names of the formats that recognise `firstLine`, joined by "+".
std::string Recognising(const std::string& firstLine) {
  std::string names;
  for (const Importer& importer : Importers()) {
    if (!importer.recognises(firstLine)) continue;
    if (!names.empty()) names += '+';
    names += importer.name;
  }
  return names;
}

TEST(Importers, EachFirstLineIsRecognisedByOneFormatAtMost) {
  struct Case {
    const char* firstLine;
    const char* format;  // "" for none
  };
  const Case cases[] = {
      {"MicroMag 2900/3900 Data File (Series 0016.002)", "MicroMag"},
      {"  MicroMag 2900 Data File", "MicroMag"},  // blanks before it
      {"tab \tmeasurements", "MagIC"},
      {"tab delimited\tspecimens\t\t", "MagIC"},
      {"TAB\tsites", "MagIC"},
      {"name: hem4,1\tweight: 200 mg", "VFTB"},
      {"Name: x", "VFTB"},
      {"[Header]", "Quantum Design"},
      {" [header]\t", "Quantum Design"},
      {"[Header] name: x", ""},  // neither a VFTB file nor a header line alone
      {"", ""},
      {"this is not an instrument file", ""},
      {"AMO,S1,1,n", ""},  // a measurement file
      {"table\tmeasurements", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Recognising(c.firstLine), c.format) << c.firstLine;
    const Importer* found = RecognisedImporter(c.firstLine);
    EXPECT_EQ(found ? found->name : "", std::string(c.format)) << c.firstLine;
  }
  // The fixtures of the import tests too, as their files begin.
  for (const char* name : {"C2.hys", "K1.dcd", "I4.txt", "S1.irm"}) {
    EXPECT_EQ(Recognising(ImportFirstLine(ImportFixture(name))), "MicroMag") << name;
  }
  for (const char* name : {"M1_measurements.txt", "M1_specimens.txt", "M2_multi.txt"}) {
    EXPECT_EQ(Recognising(ImportFirstLine(ImportFixture(name))), "MagIC") << name;
  }
  for (const char* name : {"Q1.dat", "Q2.dat", "Q3.dat"}) {
    EXPECT_EQ(Recognising(ImportFirstLine(ImportFixture(name))), "Quantum Design") << name;
  }
}

TEST(Importers, FirstLineEndsAtAnyLineEndAndAfter4096Bytes) {
  const auto path = TempPath("first_line.txt");
  for (const char* end : {"\r\n", "\n", "\r"}) {
    WriteBytes(path, std::string("name: a") + end + "Set 1:" + end);
    EXPECT_EQ(ImportFirstLine(path.string()), "name: a");
  }
  WriteBytes(path, std::string(5000, 'x'));
  EXPECT_EQ(ImportFirstLine(path.string()), std::string(4096, 'x'));
}

}  // namespace
}  // namespace hystrem
