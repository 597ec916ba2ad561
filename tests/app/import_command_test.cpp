// `hystrem --import OUT.VSM INPUT...` as a user runs it: specimens matched by name across
// files, the summary and the warnings, appending to a file without harming it, the
// options, and the errors that leave everything as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "files/importers.h"
#include "files/measurement_file.h"
#include "files/sample_stream.h"
#include "platform/error.h"
#include "support/byte_files.h"
#include "support/program_runner.h"
#include "support/test_data.h"
#include "text/cp437.h"

namespace hystrem {
namespace {

using namespace testing;

struct ImportRun {
  int status = -1;
  std::string out, err;
};

// Every file an import writes goes through the reader whole, as a batch run reads it: the
// importer must never write what the reader refuses.
void ExpectReadable(const std::string& path) {
  SCOPED_TRACE(path);
  try {
    SampleStream stream(path);
    Sample sample;
    while (stream.Next(sample)) {
    }
  } catch (const HystremError& e) {
    ADD_FAILURE() << "the import wrote a file the reader refuses: " << e.what();
  }
}

ImportRun Import(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  ImportRun run;
  run.status = RunProgram(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  const auto to = std::find(arguments.begin(), arguments.end(), "--import");
  if (run.status == kExitOk && to != arguments.end() && to + 1 != arguments.end()) {
    std::string path = *(to + 1);
    if (std::filesystem::path(path).filename().string().find('.') == std::string::npos) {
      path += ".VSM";
    }
    ExpectReadable(path);
  }
  return run;
}

// The summary without its lines on the processing of each curve (indented by four).
std::string WithoutProcessingLines(const std::string& summary) {
  std::string kept;
  std::size_t start = 0;
  while (start < summary.size()) {
    const std::size_t end = summary.find('\n', start);
    const std::string line = summary.substr(start, end == std::string::npos ? end : end - start + 1);
    if (line.rfind("    ", 0) != 0) kept += line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return kept;
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : BuildSampleList(path).entries) names.push_back(e.name);
  return names;
}

TEST(ImportCommand, LoopAndRemanenceFilesOfOneSpecimenBecomeOneBlock) {
  ScratchDirectory dir;
  const std::string out = (dir.path() / "S1.VSM").string();
  const ImportRun run = Import({"--import", out, ImportFixture("S1.hys"), ImportFixture("S1.irm"),
                          ImportFixture("S1.dcd"), ImportFixture("C2.hys")});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(WithoutProcessingLines(run.out),
            out + ": 2 samples written\n"
                  "  S1: REM 14 (7 rising, 7 falling), HIS 16 (5 first rise, 11 "
                  "descending)\n"
                  "  C2: REM 0, HIS 10 (3 first rise, 7 descending)\n");
  // Every warning names its file (and line where there is one).
  EXPECT_NE(run.err.find("hystrem: warning: " + ImportFixture("S1.hys") + ": line 32: "),
            std::string::npos);
  EXPECT_NE(run.err.find("the mass of specimen \"S1\" is not known: 1 is written"),
            std::string::npos);

  const SampleList list = BuildSampleList(out);
  ASSERT_EQ(list.count(), 2);
  const Sample s1 = LoadSample(out, list.entries[0]);
  EXPECT_EQ(s1.name, "S1");
  EXPECT_EQ(s1.mass, 1.0f);
  EXPECT_EQ(s1.remanence.count, 14);
  EXPECT_EQ(s1.remanence.turnIndex, 8);  // after the saturating-field point
  EXPECT_EQ(s1.remanence.fieldMax, 1000.0f);
  EXPECT_EQ(s1.hysteresis.count, 16);
  EXPECT_EQ(s1.hysteresis.turnIndex, 7);  // after the positive tip
  const Sample c2 = LoadSample(out, list.entries[1]);
  EXPECT_EQ(c2.mass, 0.025f);
  EXPECT_EQ(c2.remanence.count, 0);
}

TEST(ImportCommand, AppendingKeepsTheExistingBytes) {
  ScratchDirectory dir;
  const auto out = dir.path() / "OLD.VSM";
  // An existing file whose last line has no line end, and whose readable content ends at
  // a Ctrl-Z, as the program's own appending leaves it.
  const std::string old = "\"AMO\",\"C2\",.5,\"\"\r\n\"HIS\",1,.1,2,.1\r\nnote without end";
  WriteBytes(out, old + "\x1A");
  const ImportRun run = Import({"--import", out.string(), ImportFixture("C2.hys")});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), out.string() + ": 1 sample added after 1 sample");
  EXPECT_NE(run.err.find("already holds a sample named \"C2\""), std::string::npos);
  const std::string bytes = ReadBytes(out);
  ASSERT_EQ(bytes.substr(0, old.size() + 2), old + "\r\n");
  EXPECT_EQ(bytes.substr(old.size() + 2, 8), "\"AMO\",\"C");
  EXPECT_EQ(Names(out.string()), (std::vector<std::string>{"C2", "C2"}));

  // A second import appends behind the first one's block, which keeps its bytes.
  ASSERT_EQ(Import({"--import", out.string(), ImportFixture("I4.txt")}).status, kExitOk);
  const std::string again = ReadBytes(out);
  EXPECT_EQ(again.substr(0, bytes.size()), bytes);
  EXPECT_EQ(Names(out.string()), (std::vector<std::string>{"C2", "C2", "I4"}));
}

TEST(ImportCommand, AnErrorLeavesTheOutputAsItWas) {
  ScratchDirectory dir;
  const auto out = dir.path() / "KEEP.VSM";
  const std::string old = "\"AMO\",\"A\",1,\"\"\r\n";
  WriteBytes(out, old);
  const auto bad = dir.path() / "bad.txt";
  WriteBytes(bad, "this is not an instrument file\r\n");
  // A moment that a double holds but a single does not (1.5E36 emu is 1.5E39 uAm2).
  std::string huge = ReadBytes(ImportFixture("C2.hys"));
  const std::string point = "+1.000000E+03,+1.500000E-03";
  huge.replace(huge.find(point), point.size(), "+1.000000E+03,+1.500000E+36");
  const auto hugeFile = dir.path() / "huge.hys";
  WriteBytes(hugeFile, huge);

  struct Case {
    std::vector<std::string> inputs;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{hugeFile.string()}, kExitError,
       "hystrem: " + hugeFile.string() +
           ": line 26: a moment is beyond single precision (about 3.4E38) and cannot be "
           "written: nothing was written (check the unit of the file's numbers)\n"},
      {{ImportFixture("C2.hys"), bad.string()}, kExitError,
       "hystrem: " + bad.string() +
           ": line 1: neither a MicroMag data file, a MagIC text file, a VFTB data file, a "
           "Quantum Design data file nor a plain column file\n"},
      {{ImportFixture("C2.hys"), (dir.path() / "missing.hys").string()}, kExitError,
       "hystrem: " + (dir.path() / "missing.hys").string() + ": File not found\n"},
      // The same specimen's loop twice: which one is meant is not for the program to guess.
      {{ImportFixture("S1.hys"), ImportFixture("S1.hys")}, kExitError,
       "hystrem: specimen \"S1\" has two loops: " + ImportFixture("S1.hys") + " (S1.hys) and " +
           ImportFixture("S1.hys") +
           " (S1.hys); import them in separate runs or rename one with --name\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--import", out.string()};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    const ImportRun run = Import(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(out), old);
  }
  // A Ctrl-Z far from the end: blocks behind it could not be read, so nothing is written.
  // Near the end, bytes behind it that are no padding would be cut off: refused too.
  for (const std::string& tail : {std::string(200, 'x'), std::string("AMO,S9,1,n\r\n")}) {
    const std::string hidden = old + "\x1A" + tail;
    WriteBytes(out, hidden);
    const ImportRun run = Import({"--import", out.string(), ImportFixture("C2.hys")});
    EXPECT_EQ(run.status, kExitError);
    EXPECT_NE(run.err.find("a Ctrl-Z at byte 17"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(out), hidden);
  }
  // The output forgotten (`--import loop.hys dcd.hys`), or an input named as the output: the
  // instrument file is not written into.
  const auto loop = dir.path() / "loop.hys";
  const std::string loopBytes = ReadBytes(ImportFixture("C2.hys"));
  WriteBytes(loop, loopBytes);
  for (const std::string& input : {loop.string(), ImportFixture("S1.hys")}) {
    const ImportRun wrong = Import({"--import", loop.string(), input});
    EXPECT_EQ(wrong.status, kExitError);
    EXPECT_EQ(wrong.err, "hystrem: " + loop.string() +
                             ": line 1: an instrument file, not a measurement file: nothing was "
                             "written (the measurement file to write comes first: --import "
                             "OUT.VSM INPUT...)\n");
    EXPECT_EQ(ReadBytes(loop), loopBytes);
  }
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KEEP.VSM", "bad.txt", "huge.hys", "loop.hys"}));
}

TEST(ImportCommand, NameMassAndUncertaintyOptions) {
  ScratchDirectory dir;
  const auto out = dir.path() / "opts";  // no "." in the name: ".VSM" is added
  const ImportRun run = Import({"--import", out.string(), "--name", "A-7", "--mass", "0.125",
                          "--field-error", "0.5", "--moment-error", "0.02", ImportFixture("C2.hys"),
                          ImportFixture("I4.txt")});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.err.find("mass"), std::string::npos) << run.err;
  const std::string path = out.string() + ".VSM";
  const SampleList list = BuildSampleList(path);
  ASSERT_EQ(list.count(), 1);  // --name makes the two files one specimen
  const Sample s = LoadSample(path, list.entries[0]);
  EXPECT_EQ(s.name, "A-7");
  EXPECT_EQ(s.mass, 0.125f);
  EXPECT_EQ(s.remanence.count, 11);
  EXPECT_EQ(s.hysteresis.count, 10);
  for (const Curve* curve : {&s.remanence, &s.hysteresis}) {
    for (int i = 1; i <= curve->count; ++i) {
      EXPECT_EQ(curve->fieldError[i], 0.5f);
      EXPECT_EQ(curve->momentError[i], 0.02f);
    }
  }
}

// One file in every encoding an instrument may write gives one measurement file, its name
// in code page 437: é and ç as they are, ã as the nearest letter with a warning.
TEST(ImportCommand, EveryEncodingGivesTheSameMeasurementFile) {
  std::string utf8 = ReadBytes(ImportFixture("Q1.dat"));
  utf8.replace(utf8.find("Q1rock"), 6, "Ro\xC3\xA7h\xC3\xA3-\xC3\xA9");  // "Roçhã-é"
  // The text's characters are all below U+0100: Latin-1 and UTF-16 are a byte or two each.
  std::u32string text;
  for (std::size_t at = 0; at < utf8.size();) text += *DecodeUtf8(utf8, at);
  std::string latin1, utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (const char32_t c : text) {
    latin1 += static_cast<char>(c);
    utf16le += {static_cast<char>(c), '\0'};
    utf16be += {'\0', static_cast<char>(c)};
  }
  const std::pair<const char*, std::string> copies[] = {
      {"utf8", utf8}, {"bom", "\xEF\xBB\xBF" + utf8}, {"le", utf16le}, {"be", utf16be},
      {"latin1", latin1}};
  ScratchDirectory dir;
  std::string first;
  for (const auto& [what, bytes] : copies) {
    SCOPED_TRACE(what);
    std::filesystem::create_directory(dir.path() / what);
    const auto input = dir.path() / what / "Q1.dat";
    const auto out = dir.path() / what / "OUT.VSM";
    WriteBytes(input, bytes);
    const ImportRun run = Import({"--import", out.string(), input.string()});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.err.find(": \"Ro\xC3\xA7h\xC3\xA3-\xC3\xA9\" is written as \"Ro\xC3\xA7ha-\xC3\xA9\": "
                           "code page 437 lacks some of its letters"),
              std::string::npos)
        << run.err;
    const std::string written = ReadBytes(out);
    EXPECT_NE(written.find("\"AMO\",\"Ro\x87ha-\x82 300K\","), std::string::npos);
    if (first.empty()) first = written;
    EXPECT_EQ(written, first);
  }
  // A name given on the command line is UTF-8 too.
  const auto out = dir.path() / "named.VSM";
  ASSERT_EQ(Import({"--import", out.string(), "--name", "\xC3\x87\xC3\xA9-1", ImportFixture("C2.hys")})
                .status,
            kExitOk);
  EXPECT_EQ(Names(out.string()), std::vector<std::string>{"\x80\x82-1"});  // Çé-1 in CP437
}

// A multi-specimen import takes each specimen's mass from --masses (a loop of a file of
// several by its sample's name), the others keep their header's; the summary says which
// mass each got, and a line of the file that names no specimen is said.
TEST(ImportCommand, MassesFileGivesEachSpecimenItsMass) {
  ScratchDirectory dir;
  const auto masses = dir.path() / "masses.csv";
  WriteBytes(masses, "specimen,mass,unit\r\nQ2,2.5,mg\r\nS1,0.2,g\r\nnone,1,kg\r\n");
  const auto out = dir.path() / "M.VSM";
  const ImportRun run = Import({"--import", out.string(), "--masses", masses.string(),
                                ImportFixture("Q2.dat"), ImportFixture("S1.hys"),
                                ImportFixture("C2.hys")});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  std::vector<float> got;
  const SampleList list = BuildSampleList(out.string());
  for (const auto& e : list.entries) got.push_back(LoadSample(out.string(), e).mass);
  EXPECT_EQ(got, (std::vector<float>{0.0025f, 0.0025f, 0.2f, 0.025f}));  // C2: its header's
  EXPECT_NE(run.out.find("    mass 0.0025 g, from " + masses.string() + " (line 2)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    mass 0.2 g, from " + masses.string() + " (line 3)"),
            std::string::npos);
  EXPECT_NE(run.out.find("    mass 0.025 g, from " + ImportFixture("C2.hys")), std::string::npos);
  EXPECT_NE(run.err.find(masses.string() + ": line 4: no specimen named \"none\" among the "
                                           "inputs: its mass is not used"),
            std::string::npos)
      << run.err;
  // A damaged file of masses is refused with its line, and nothing is written.
  WriteBytes(masses, "Q2,2.5,mg\r\nS1,0.2,lb\r\n");
  const auto none = dir.path() / "N.VSM";
  const ImportRun bad = Import({"--import", none.string(), "--masses", masses.string(),
                                ImportFixture("Q2.dat")});
  EXPECT_EQ(bad.status, kExitError);
  EXPECT_EQ(bad.err, "hystrem: " + masses.string() +
                         ": line 2: unknown mass unit \"lb\" (g, mg and kg are known)\n");
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(ImportCommand, UsageErrors) {
  ScratchDirectory dir;
  const std::string out = (dir.path() / "U.VSM").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string words;
  };
  const Case cases[] = {
      {{"--import", out}, "--import needs the instrument files to read"},
      {{"--import", out, "--batch", ImportFixture("C2.hys")}, "--batch does not go with --import"},
      {{"--import", out, "--mass", "1", ImportFixture("S1.hys"), ImportFixture("C2.hys")},
       "--mass is the mass of one specimen, but the inputs hold 2 (give their masses with "
       "--masses FILE)"},
      {{"--import", out, "--mass", "1", "--masses", "m.csv", ImportFixture("C2.hys")},
       "--mass and --masses do not go together"},
      {{"--import", out, "--name", "X", ImportFixture("M1_measurements.txt"),
        ImportFixture("M1_specimens.txt")},
       "--name names one specimen, but the MagIC files hold 2"},
      {{"--import", out, "--drift", "quadratic", ImportFixture("C2.hys")},
       "--drift must be linear, not quadratic"},
  };
  for (const auto& c : cases) {
    const ImportRun run = Import(c.arguments);
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_EQ(run.err, "hystrem: " + c.words + "\nTry 'hystrem --help'.\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(ImportCommand, MagicFilesTogether) {
  ScratchDirectory dir;
  const std::string out = (dir.path() / "M.VSM").string();
  const ImportRun run =
      Import({"--import", out, ImportFixture("M1_measurements.txt"), ImportFixture("M1_specimens.txt")});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(Names(out), (std::vector<std::string>{"SP-1", "SP-2"}));
  const SampleList list = BuildSampleList(out);
  const Sample two = LoadSample(out, list.entries[1]);
  EXPECT_EQ(two.mass, 0.012f);
  // IRM acquisition, the remanence after saturation at the saturating field (1 T) and at
  // zero field, the backfield.
  EXPECT_EQ(two.remanence.count, 10);
  EXPECT_EQ(two.remanence.turnIndex, 6);
  EXPECT_EQ(two.remanence.field[5], 1000.0f);
  EXPECT_EQ(two.remanence.moment[5], 24.0f);
  EXPECT_EQ(two.remanence.field[6], 0.0f);
  EXPECT_EQ(two.remanence.moment[6], 24.0f);
}

// The write-back copies every line behind its first item as it stands, and rewrites AMO
// lines in the program's form: an imported file comes through a finish with a saved
// result with only the PAR line added.
TEST(ImportCommand, AWriteBackLeavesTheImportedLinesAsTheyAre) {
  testing::ScratchDirectory dir;
  const auto out = dir.path() / "WB.VSM";
  ASSERT_EQ(Import({"--import", out.string(), "--mass", "0.5", ImportFixture("C2.hys")}).status,
            kExitOk);
  const std::string imported = ReadBytes(out);
  const testing::ProgramResult run = testing::RunHystrem(dir.path(), {"--keys", "ENTER,C,G,F", "WB"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const std::string after = ReadBytes(out);
  const std::size_t amoEnd = imported.find("\r\n") + 2;
  ASSERT_EQ(after.substr(0, amoEnd), imported.substr(0, amoEnd));
  const std::size_t parEnd = after.find("\r\n", amoEnd) + 2;
  EXPECT_EQ(after.substr(amoEnd, 6), "\"PAR\",");
  EXPECT_EQ(after.substr(parEnd), imported.substr(amoEnd));
}

// The help lists the formats from the importers' table; the manual page and the README
// are written by hand and must keep up with it.
TEST(ImportCommand, ManualPageAndReadmeNameEveryFormat) {
  const std::string manual = ReadBytes(HYSTREM_EXAMPLES_DIR "/../doc/hystrem.1");
  const std::string readme = ReadBytes(HYSTREM_EXAMPLES_DIR "/../README.md");
  ASSERT_FALSE(manual.empty());
  const std::size_t importing = readme.find("## Importing instrument files");
  ASSERT_NE(importing, std::string::npos) << "README.md has no import section";
  const std::string section = readme.substr(importing, readme.find("\n## ", importing + 1) - importing);
  // The manual's --import paragraph lists them as the help does, in the table's order.
  std::string paragraph = manual.substr(manual.find(".BI \\-\\-import"));
  paragraph = paragraph.substr(0, paragraph.find(".TP"));
  for (std::size_t p; (p = paragraph.find('\n')) != std::string::npos;) paragraph[p] = ' ';
  EXPECT_NE(paragraph.find("(" + ImporterNames() + ")"), std::string::npos) << paragraph;
  for (const Importer& importer : Importers()) {
    EXPECT_NE(section.find(importer.name), std::string::npos) << "README lacks " << importer.name;
  }
}

}  // namespace
}  // namespace hystrem
