// The manual page and the README say what the program does with every key: the selection
// screen's PgUp shows the next page and PgDn the previous one (the manual once said the
// opposite), and every key of both screens is described.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/byte_files.h"
#include "support/program_runner.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

using namespace testing;

const std::filesystem::path kRoot = std::filesystem::path(HYSTREM_EXAMPLES_DIR) / "..";

// The text of a section, from its heading to the next heading of the same kind.
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
  const std::size_t start = text.find(heading);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(next, start + heading.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(KeysManual, PgUpShowsTheNextPageAsTheManualAndTheReadmeSay) {
  ScratchDirectory dir;
  std::string file;
  for (int i = 1; i <= 481; ++i) file += "AMO,N" + std::to_string(i) + ",1,n\r\n";
  WriteBytes(dir / "MANY.VSM", file);
  // PgUp, ENTER marks the entry under the cursor, C, G saves it, F writes it back: the PAR
  // line lands under sample 481, the first of the next page.
  const ProgramResult run = RunHystrem(dir.path(), {"--keys", "PGUP,ENTER,C,G,F", "many"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string merged = ReadBytes(dir / "MANY.VSM");
  const std::size_t amo = merged.find("\"N481\"");
  ASSERT_NE(amo, std::string::npos);
  const std::size_t par = merged.find("\"PAR\"");
  ASSERT_NE(par, std::string::npos);
  EXPECT_GT(par, amo);
  EXPECT_EQ(merged.find("\"PAR\"", par + 1), std::string::npos);

  const std::string manual = ReadBytes(kRoot / "doc/hystrem.1");
  const std::string keys = Section(manual, ".SH KEYS", ".SH ");
  ASSERT_FALSE(keys.empty());
  EXPECT_NE(keys.find("PgUp shows the next page"), std::string::npos) << keys;
  EXPECT_NE(keys.find("PgDn the previous one"), std::string::npos) << keys;
  for (const char* key : {"arrow keys", "ENTER", "C continues", ".B E\n", ".B G\n", ".B P\n",
                          ".B V\n", ".B F\n"}) {
    EXPECT_NE(keys.find(key), std::string::npos) << key;
  }
  const std::string readme = ReadBytes(kRoot / "README.md");
  const std::string readmeKeys = Section(readme, "\n## Keys", "\n## ");
  EXPECT_NE(readmeKeys.find("| PgUp / PgDn | next / previous page"), std::string::npos);
  for (const char* key : {"| arrows |", "| ENTER |", "| C |", "| E |", "| G |", "| P |", "| V |",
                          "| F |"}) {
    EXPECT_NE(readmeKeys.find(key), std::string::npos) << key;
  }
}

TEST(KeysManual, PFinishesPastTheLastMarkedSampleButNotOnTheFilesLastSample) {
  // As the manual and the README say: P past the last marked sample finishes the run
  // (status 0); on the file's last sample P does nothing, so the program waits for the
  // next key and the script ends (status 3).
  const struct {
    const char* keys;
    int status;
  } kCases[] = {
      {"ENTER,C,P", 0},               // the first of three samples
      {"DOWN,DOWN,ENTER,C,P", 3},     // the file's last sample
      {"ENTER,DOWN,ENTER,C,P,P", 3},  // moved onto it by the first P
  };
  for (const auto& c : kCases) {
    ScratchDirectory dir;
    WriteBytes(dir / "THREE.VSM", "AMO,A,1,n\r\nAMO,B,1,n\r\nAMO,C,1,n\r\n");
    const ProgramResult run = RunHystrem(dir.path(), {"--keys", c.keys, "three"});
    EXPECT_EQ(run.status, c.status) << c.keys << ": " << run.err;
  }
  const std::string manual = ReadBytes(kRoot / "doc/hystrem.1");
  EXPECT_NE(manual.find("on the file's last sample P does\nnothing"), std::string::npos);
  const std::string readme = ReadBytes(kRoot / "README.md");
  EXPECT_NE(readme.find("on the file's last sample P does nothing"), std::string::npos);
}

}  // namespace
}  // namespace hystrem
