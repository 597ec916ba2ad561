// The program as a user runs it: the command-line contract, the key script, page
// navigation with P, V and F, and the files a run leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace hystrem {
namespace {

using namespace testing;

constexpr const char* kPrompt =
    "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) continua:";
constexpr const char* kMenu =
    "E)xportar curvas(p/.PLT) G)ravar(K0+Ksat+param.frac.saturada) P)rox. V)olta F)im";

// A block of one sample with a remanence curve (acquisition then backfield) and a loop.
std::string SampleBlock(const std::string& name) {
  std::string block = "AMO," + name + ",.5,note\r\n";
  const int remField[] = {10, 20, 30, 40, 50, -2, -10, -20, -30, -40, -50};
  const int remMoment[] = {38, 87, 104, 108, 110, 106, 34, -64, -98, -106, -110};
  for (int i = 0; i < 11; ++i) {
    block += "REM," + std::to_string(remField[i]) + ",.5," + std::to_string(remMoment[i]) +
             ",1\r\n";
  }
  const int hisField[] = {0, 100, 200, 300, 200, 100, 50, 20, 0, -20, -50, -100, -200, -300};
  const int hisMoment[] = {0, 60, 90, 100, 95, 85, 70, 40, 20, -10, -50, -80, -92, -100};
  for (int i = 0; i < 14; ++i) {
    block += "HIS," + std::to_string(hisField[i]) + ",.5," + std::to_string(hisMoment[i]) +
             ",.2\r\n";
  }
  return block;
}

std::string FileOf(const std::vector<std::string>& names) {
  std::string file = "header line\r\n";
  for (const auto& n : names) file += SampleBlock(n);
  return file;
}

// The sample name each analysis page showed, in wait order.
std::vector<std::string> PagesShown(const ProgramResult& result) {
  std::vector<std::string> names;
  for (const auto& block : SplitTextBlocks(result.out)) {
    if (block.header.find("analysis") == std::string::npos) continue;
    const std::string& row = block.rows.at(0);
    names.push_back(row.substr(0, row.find(' ')));
  }
  return names;
}

TEST(Run, WithoutFileNameWritesTheUsageLineToStandardError) {
  ScratchDirectory dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--text", "--"}}) {
    const ProgramResult result = RunHystrem(dir.path(), arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Uso:  HYSTREM  arquivo-dos-dados\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));  // nothing created
  }
}

TEST(Run, UsageErrors) {
  ScratchDirectory dir;
  ProgramResult result = RunHystrem(dir.path(), {"--bogus", "X"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("unknown option --bogus"), std::string::npos) << result.err;

  result = RunHystrem(dir.path(), {"--keys", "C,NOKEY", "X"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("NOKEY"), std::string::npos) << result.err;
}

TEST(Run, MissingFileEndsWithItsNameAndKeepsTheResultsFile) {
  ScratchDirectory dir;
  const ProgramResult result = RunHystrem(dir.path(), {"--keys", "C,F", "nofile"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "hystrem: NOFILE.VSM: File not found\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "HYSTREM.$$1"));
}

TEST(Run, KeyScriptUsedUpEndsWithStatus3WithoutWriteBack) {
  ScratchDirectory dir;
  const std::string file = FileOf({"S1"});
  WriteBytes(dir / "DATA.VSM", file);
  const ProgramResult result = RunHystrem(dir.path(), {"--keys", "ENTER,C,G", "data"});
  EXPECT_EQ(result.status, 3);
  const std::string last = "hystrem: key script ended\n";
  ASSERT_GE(result.err.size(), last.size());
  EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
  EXPECT_EQ(ReadBytes(dir / "DATA.VSM"), file);  // no write-back
  const std::string record = ReadBytes(dir / "HYSTREM.$$1");
  EXPECT_EQ(record.rfind("\"S1\",", 0), 0u) << record;

  // The next run's finish merges the record left behind, though nothing is saved in it.
  const ProgramResult next = RunHystrem(dir.path(), {"--keys", "C", "data"});
  EXPECT_EQ(next.status, 0) << next.err;
  const std::string merged = ReadBytes(dir / "DATA.VSM");
  EXPECT_NE(merged.find("\"AMO\",\"S1\",.5,\"note\"\r\n\"PAR\",\"K0\","), std::string::npos)
      << merged;
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));
}

TEST(Run, TextBlocksShowEachWait) {
  ScratchDirectory dir;
  WriteBytes(dir / "DATA.VSM", FileOf({"S1", "S2"}));
  const ProgramResult result = RunHystrem(dir.path(), {"--keys", "ENTER,C,F", "--text", "data"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto blocks = SplitTextBlocks(result.out);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].header, "=== 0001 selection");
  EXPECT_EQ(blocks[0].rows.size(), 25u);
  EXPECT_EQ(blocks[0].rows[0], kPrompt);
  EXPECT_EQ(blocks[1].header, "=== 0002 selection");
  EXPECT_EQ(blocks[2].header, "=== 0003 analysis");
  ASSERT_EQ(blocks[2].rows.size(), 30u);
  EXPECT_EQ(blocks[2].rows[29], kMenu);
  EXPECT_EQ(blocks[2].rows[1].substr(0, 11), "(remanesc.)");
}

TEST(Run, ScreensAreWrittenAsPictures) {
  ScratchDirectory dir;
  WriteBytes(dir / "DATA.VSM", FileOf({"S1"}));
  std::filesystem::create_directories(dir / "shots");
  const ProgramResult result =
      RunHystrem(dir.path(), {"--keys", "ENTER,C,F", "--screens", "shots", "data"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* name : {"0001.png", "0002.png", "0003.png"}) {
    const std::string png = ReadBytes(dir / "shots" / name);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "shots" / "0004.png"));
}

TEST(Run, NextAndPreviousWalkTheMarkedSamples) {
  ScratchDirectory dir;
  WriteBytes(dir / "DATA.VSM", FileOf({"S1", "S2", "S3", "S4", "S5"}));
  // Mark 2 and 4. P on 4 ends the run: sample 5 exists, though unmarked. V on 2 shows 2.
  ProgramResult result = RunHystrem(
      dir.path(), {"--text", "--keys", "DOWN,ENTER,DOWN,ENTER,C,P,V,V,P,P", "data"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(PagesShown(result), (std::vector<std::string>{"S2", "S4", "S2", "S2", "S4"}));

  // All marked: P on the last entry of the list does nothing; F ends. Keys in either case.
  result = RunHystrem(dir.path(),
                      {"--text", "--keys", "ENTER,ENTER,ENTER,ENTER,ENTER,C,p,P,P,P,P,x,f", "data"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(PagesShown(result),
            (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5", "S5", "S5"}));

  // Nothing marked: straight from the selection screen to the finish.
  result = RunHystrem(dir.path(), {"--text", "--keys", "C", "data"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(PagesShown(result).empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));
}

TEST(Run, SaveAndExportBlankTheirMenuItemsOncePerDisplay) {
  ScratchDirectory dir;
  WriteBytes(dir / "DATA.VSM", FileOf({"S1", "S2"}));
  // G, E on S1; P to S2; V back to S1 offers G again; a second G saves a second record.
  const ProgramResult result =
      RunHystrem(dir.path(), {"--text", "--keys", "ENTER,ENTER,C,G,E,G,P,V,G,F", "data"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto blocks = SplitTextBlocks(result.out);
  std::vector<std::string> menus;
  for (const auto& b : blocks) {
    if (b.header.find("analysis") != std::string::npos) menus.push_back(b.rows.at(29));
  }
  ASSERT_EQ(menus.size(), 7u);
  EXPECT_EQ(menus[0], kMenu);
  EXPECT_EQ(menus[2], std::string(62, ' ') + "P)rox. V)olta F)im");  // after G and E
  EXPECT_EQ(menus[4], kMenu);  // S2: the whole menu again
  EXPECT_EQ(menus[5], kMenu);  // S1 shown anew
  const std::string merged = ReadBytes(dir / "DATA.VSM");
  const std::string amo = "\"AMO\",\"S1\",.5,\"note\"\r\n";
  const std::size_t at = merged.find(amo);
  ASSERT_NE(at, std::string::npos) << merged;
  const std::size_t firstPar = merged.find("\"PAR\"", at);
  const std::size_t secondPar = merged.find("\"PAR\"", firstPar + 1);
  EXPECT_EQ(firstPar, at + amo.size());
  EXPECT_NE(secondPar, std::string::npos);
  EXPECT_LT(secondPar, merged.find("\"AMO\",\"S2\""));
  EXPECT_EQ(merged.rfind("\"PAR\""), secondPar);  // S2 was never saved
  EXPECT_EQ(ReadBytes(dir / "DATA.PLT").rfind("\"S1\"\r\n\"RTOT\",", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$2"));
}

TEST(Run, OpensLowerCaseFilesAndExportsBesideThem) {
  ScratchDirectory dir;
  std::filesystem::create_directories(dir / "data");
  WriteBytes(dir / "data" / "sed1.vsm", FileOf({"S1"}));
  const ProgramResult result = RunHystrem(dir.path(), {"--keys", "ENTER,C,E,F", "data/sed1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "sed1.PLT"));
}

}  // namespace
}  // namespace hystrem
