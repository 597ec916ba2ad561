// The file of masses of --masses: separators, units, a header line, and what it refuses.

#include "files/import_masses.h"

#include <gtest/gtest.h>

#include <string>

#include "files/import_text.h"
#include "platform/error.h"

namespace hystrem {
namespace {

std::vector<MassEntry> Parse(const std::string& text) {
  return ParseMassLines("m.csv", SplitImportLines(text));
}

TEST(MassesFile, EntriesInGramsWhateverTheSeparatorAndUnit) {
  const auto entries =
      Parse("specimen;mass;unit\nA 1;250;mg\n\"B\",0.5,g\nC\t0.001\tkg\n\xC3\x87\xC3\xA9,1,G\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "A 1");
  EXPECT_DOUBLE_EQ(entries[0].massG, 0.25);
  EXPECT_EQ(entries[0].line, 2);
  EXPECT_EQ(entries[1].name, "B");
  EXPECT_DOUBLE_EQ(entries[2].massG, 1);
  EXPECT_EQ(entries[3].name, "\x80\x82");  // the name as a measurement file holds it
}

TEST(MassesFile, RefusesWithTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"A,1,g\nA,2,g\n", "m.csv: line 2: a second mass for \"A\" (the first is on line 1)"},
      {"A,-1,g\n", "m.csv: line 1: \"-1\" is not a positive mass"},
      {"A,1\n", "m.csv: line 1: not a line of a specimen, its mass and the mass's unit "
                "(example: S1,0.25,g)"},
      {"A,1,g\nB,x,g\n", "m.csv: line 2: \"x\" is not a positive mass"},
      {"A,1,oz\n", "m.csv: line 1: unknown mass unit \"oz\" (g, mg and kg are known)"},
  };
  for (const auto& [text, message] : cases) {
    try {
      Parse(text);
      ADD_FAILURE() << text;
    } catch (const HystremError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace hystrem
