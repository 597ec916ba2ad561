// Hostile file-system cases through the real program: each case lays out a directory (the
// measurement file, a ResultsFile, links, FIFOs, protections), runs hystrem in it, and checks
// the exit status, the message, and the bytes of every entry of the directory afterwards:
// only the files a case names may change, and each of those as it says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/scratch_directory.h"
#include "support/byte_files.h"

namespace hystrem {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr const char* kResults = "HYSTREM.$$1";

// A small file of two samples, the first with a PAR line from an earlier run.
const std::string kTwo =
    "AMO,S1,.5,first\r\n\"PAR\",\"K0\",1E-08,0,\"KSAT\",0,0,\"HCR\",1,0,\"HC\",1,0,\"MRS\",1,0,"
    "\"MS\",1,0\r\nREM,1,.1,10,.1\r\nREM,5,.1,20,.1\r\nREM,-5,.1,-2,.1\r\nREM,-20,.1,-15,.1\r\n"
    "HIS,0,.1,0,.1\r\nHIS,50,.1,40,.1\r\nHIS,0,.1,10,.1\r\nHIS,-50,.1,-40,.1\r\n"
    "AMO,S2,.5,second\r\nREM,1,.1,10,.1\r\nREM,5,.1,20,.1\r\nREM,-5,.1,-2,.1\r\n"
    "REM,-20,.1,-15,.1\r\n";

// Two samples named S1 (the loader takes both; their records go by name).
const std::string kTwoOfOneName =
    "AMO,S1,.5,first\r\nREM,1,.1,10,.1\r\nREM,5,.1,20,.1\r\nREM,-5,.1,-2,.1\r\n"
    "REM,-20,.1,-15,.1\r\nAMO,S1,.5,second\r\nREM,1,.1,10,.1\r\nREM,5,.1,20,.1\r\n"
    "REM,-5,.1,-2,.1\r\nREM,-20,.1,-15,.1\r\n";

// One sample named M (a figure of it is M.svg).
const std::string kSampleM = "AMO,M,.5,x\r\nREM,1,.1,10,.1\r\nREM,5,.1,20,.1\r\n"
                             "REM,-5,.1,-2,.1\r\nREM,-20,.1,-15,.1\r\n";

// A record for S2, in the old form (no file) or saved from `file` in the directory.
std::string Record(const std::string& name, const fs::path* file) {
  std::string record = "\"" + name + "\",1,.1,2,.2,3,.3,4,.4,5,.5,6,.6";
  if (file != nullptr) record += ",\"" + file->string() + "\"";
  return record + "\r\n";
}

struct Entry {
  std::string bytes;
  fs::file_type type = fs::file_type::none;
};

// Every entry of the directory (but the runner's own output files), with its bytes.
std::map<std::string, Entry> Snapshot(const fs::path& dir) {
  std::map<std::string, Entry> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    Entry entry;
    entry.type = fs::symlink_status(e.path()).type();
    if (entry.type == fs::file_type::regular) entry.bytes = ReadBytes(e.path());
    if (entry.type == fs::file_type::symlink) entry.bytes = fs::read_symlink(e.path()).string();
    entries[name] = entry;
  }
  return entries;
}

using Setup = std::function<void(const fs::path& dir)>;
// Checks a changed (or new) file's bytes; "" for a file that must be gone.
using Check = std::function<void(const std::string& bytes, bool exists)>;

struct HostileCase {
  const char* what;
  Setup setup;
  std::vector<std::string> arguments;
  int status;
  std::string message;                  // the standard error output holds it
  std::map<std::string, Check> changes;  // every other entry keeps its bytes
};

int Count(const std::string& text, const std::string& part) {
  int found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

Check Gone() {
  return [](const std::string&, bool exists) { EXPECT_FALSE(exists); };
}
// The empty ResultsFile that every interactive run makes sure of at its start.
Check Empty() {
  return [](const std::string& bytes, bool exists) {
    EXPECT_TRUE(exists);
    EXPECT_EQ(bytes, "");
  };
}
Check Holds(std::string part, int times = 1) {
  return [part, times](const std::string& bytes, bool exists) {
    EXPECT_TRUE(exists);
    EXPECT_EQ(Count(bytes, part), times) << part;
  };
}

// Runs one case (after `shellBefore`, see RunHystrem) and checks its status, its message
// and every entry of its directory.
void ExpectCase(const HostileCase& c, const std::string& shellBefore = "",
                const std::vector<std::string>& notSaid = {}) {
  SCOPED_TRACE(c.what);
  const testing::ScratchDirectory dir;
  c.setup(dir.path());
  const auto before = Snapshot(dir.path());
  const testing::ProgramResult result =
      testing::RunHystrem(dir.path(), c.arguments, {}, shellBefore);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  if (c.message.empty()) {
    EXPECT_EQ(result.err, "");
  }
  for (const std::string& part : notSaid) {
    EXPECT_EQ(result.err.find(part), std::string::npos) << result.err;
  }
  const auto after = Snapshot(dir.path());
  for (const auto& [name, entry] : before) {
    if (c.changes.count(name) > 0) continue;
    const auto found = after.find(name);
    ASSERT_NE(found, after.end()) << name << " is gone";
    EXPECT_EQ(found->second.type, entry.type) << name;
    EXPECT_EQ(found->second.bytes, entry.bytes) << name << " changed";
  }
  for (const auto& [name, entry] : after) {
    if (c.changes.count(name) == 0) {
      EXPECT_EQ(before.count(name), 1u) << name << " is new";
    }
  }
  for (const auto& [name, check] : c.changes) {
    SCOPED_TRACE(name);
    const auto found = after.find(name);
    check(found == after.end() ? "" : found->second.bytes, found != after.end());
  }
}

TEST(HostileFiles, EveryCaseEndsSoundlyAndChangesOnlyWhatItMay) {
  const std::string sedBytes = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  const std::string longName = std::string(240, 'A') + ".VSM";
  const std::vector<HostileCase> cases = {
      {"records of another file wait for it; this file is not touched",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path a = d / "A.VSM";
         WriteBytes(d / kResults, Record("S2", &a));
       },
       {"--keys", "C,F", "B.VSM"}, 0, "keeps 1 saved result of other measurement files", {}},
      {"a finish merges only its own records and keeps the others, and S1's PAR line",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path a = d / "A.VSM", b = d / "B.VSM";
         WriteBytes(d / kResults, Record("S2", &a) + Record("S2", &b));
       },
       {"--keys", "C,F", "B.VSM"}, 0, "holds 1 saved result for B.VSM",
       {{"B.VSM", Holds("\"PAR\"", 2)},
        {kResults, Holds("A.VSM\"\r\n")}}},
      {"a record of this file whose sample was renamed stays in the ResultsFile, not dropped",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path b = d / "B.VSM";
         WriteBytes(d / kResults, Record("S9", &b) + Record("S2", &b) + Record("S7", nullptr));
       },
       {"--keys", "C,F", "B.VSM"}, 0, "1 saved result names no sample of B.VSM",
       {{"B.VSM", Holds("\"PAR\"", 2)},
        {kResults, [](const std::string& bytes, bool exists) {
           EXPECT_TRUE(exists);
           EXPECT_EQ(Count(bytes, "\r\n"), 1) << bytes;
           EXPECT_EQ(bytes.rfind("\"S9\",1,.1,2,.2,3,.3,4,.4,5,.5,6,.6,\"", 0), 0u) << bytes;
         }}}},
      {"a record saved before its folder was renamed goes into the file of the same name",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path gone = d / "before" / "B.VSM";
         WriteBytes(d / kResults, Record("S2", &gone));
       },
       {"--keys", "C,F", "B.VSM"}, 0,
       "before/B.VSM, which is no longer there, went into B.VSM (the same file name and "
       "sample names)",
       {{"B.VSM", Holds("\"PAR\"", 2)}, {kResults, Gone()}}},
      {"such a record for a sample the file does not hold stays for its own file",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path gone = d / "before" / "B.VSM";
         WriteBytes(d / kResults, Record("S9", &gone));
       },
       {"--keys", "C,F", "B.VSM"}, 0,
       "before/B.VSM, which is no longer there: it is written into B.VSM at this run's finish",
       {{"B.VSM", Holds("\"PAR\"", 1)}, {kResults, Holds("\"S9\"")}}},
      {"the start names the path that another file's record waits for",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / "A.VSM", kTwo);
         const fs::path a = d / "A.VSM";
         WriteBytes(d / kResults, Record("S2", &a));
       },
       {"--keys", "C,F", "B.VSM"}, 0, "A.VSM, waiting for that file's finish", {}},
      {"an old-form record is merged by name, with a warning",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / kResults, Record("S2", nullptr));
       },
       {"--keys", "C,F", "B.VSM"}, 0, "naming no measurement file",
       {{"B.VSM", Holds("\"PAR\"", 2)}, {kResults, Gone()}}},
      {"a ResultsFile others can write is refused",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / kResults, Record("S2", nullptr));
         fs::permissions(d / kResults, fs::perms::others_write, fs::perm_options::add);
       },
       {"--keys", "C,F", "B.VSM"}, 1, "Refused: others can write to the file", {}},
      {"a ResultsFile with a second hard link is refused",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / kResults, Record("S2", nullptr));
         fs::create_hard_link(d / kResults, d / "other");
       },
       {"--keys", "C,F", "B.VSM"}, 1, "more than one hard link", {}},
      {"a dangling link under the ResultsFile's name is refused, not deleted",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         fs::create_symlink(d / "nowhere", d / kResults);
       },
       {"--keys", "C,F", "B.VSM"}, 1, "symbolic link", {}},
      {"a FIFO under the ResultsFile's name is refused without waiting on it",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         ::mkfifo((d / kResults).c_str(), 0600);
       },
       {"--keys", "C,F", "B.VSM"}, 1, "not a regular file", {}},
      {"a write-protected measurement file is not replaced; the record stays",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path b = d / "B.VSM";
         WriteBytes(d / kResults, Record("S2", &b));
         fs::permissions(b, fs::perms::owner_read | fs::perms::group_read);
       },
       {"--keys", "C,F", "B.VSM"}, 1, "write-protected (the measurement file is unchanged", {}},
      {"the temporary file a killed run left is removed by the next finish; others stay",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path b = d / "B.VSM";
         WriteBytes(d / kResults, Record("S2", &b));
         WriteBytes(d / ".B.VSM.1234567.tmp", "half");
         WriteBytes(d / ".B.VSM.mine.tmp", "the user's");
       },
       {"--keys", "C,F", "B.VSM"}, 0, "holds 1 saved result for B.VSM",
       {{"B.VSM", Holds("\"PAR\"", 2)}, {kResults, Gone()}, {".B.VSM.1234567.tmp", Gone()}}},
      {"the ResultsFile's temporary file that a killed run left goes at the next finish too",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path a = d / "A.VSM", b = d / "B.VSM";
         WriteBytes(d / kResults, Record("S2", &a) + Record("S2", &b));
         WriteBytes(d / ".HYSTREM.$$1.1234567.tmp", "half");
       },
       {"--keys", "C,F", "B.VSM"}, 0, "holds 1 saved result for B.VSM",
       {{"B.VSM", Holds("\"PAR\"", 2)},
        {kResults, Holds("A.VSM\"\r\n")},
        {".HYSTREM.$$1.1234567.tmp", Gone()}}},
      {"a batch save into a write-protected file claims no saved results and leaves no "
       "ResultsFile",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         fs::permissions(d / "B.VSM", fs::perms::owner_read | fs::perms::group_read);
       },
       {"--batch", "--save", "B.VSM"}, 1,
       "write-protected (the measurement file is unchanged; this run's results were not saved)",
       {}},
      {"a link planted under a figure's name is refused; the file it points to keeps its bytes",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / "victim", "keep");
         fs::create_directory(d / "figs");
         fs::create_symlink(d / "victim", d / "figs" / "S1.svg");
       },
       {"--batch", "--plots", "figs", "B.VSM"}, 1, "S1.svg: Refused: a symbolic link", {}},
      {"a directory as the measurement file",
       [](const fs::path& d) { fs::create_directory(d / "D.VSM"); },
       {"--keys", "C,F", "D.VSM"}, 1, "D.VSM: Is a directory", {{kResults, Empty()}}},
      {"a FIFO as the measurement file, without a hang",
       [](const fs::path& d) { ::mkfifo((d / "F.VSM").c_str(), 0600); },
       {"--keys", "C,F", "F.VSM"}, 1, "F.VSM: Not a regular file", {{kResults, Empty()}}},
      {"a leftover directory named HYSTREM.$$2 is left alone",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         fs::create_directory(d / "HYSTREM.$$2");
       },
       {"--keys", "C,F", "B.VSM"}, 0, "", {}},
      {"an export file that is a link is refused; the file it points to keeps its bytes",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / "victim", "keep");
         fs::create_symlink(d / "victim", d / "B.PLT");
       },
       {"--keys", "ENTER,C,E,F", "B.VSM"}, 1, "B.PLT: Refused: a symbolic link",
       {{kResults, Empty()}}},
      {"a measurement file named .PLT is not its own export file",
       [](const fs::path& d) { WriteBytes(d / "X.PLT", kTwo); },
       {"--keys", "ENTER,C,E,F", "X.PLT"}, 1, "would be the measurement file itself",
       {{kResults, Empty()}}},
      {"a name of 240 characters can be saved",
       [&](const fs::path& d) { WriteBytes(d / longName, kTwo); },
       {"--keys", "ENTER,C,G,F", longName}, 0, "", {{longName, Holds("\"PAR\"", 1)}}},
      {"a torn last record stops the finish with how to mend it; nothing changes",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         const fs::path b = d / "B.VSM";
         WriteBytes(d / kResults, Record("S2", &b) + "\"S2\",1,.1,2");
       },
       {"--keys", "C,F", "B.VSM"}, 1, "Mend or delete line 2 of HYSTREM.$$1", {}},
      {"an append after a torn line starts a line of its own",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / kResults, "\"S2\",1,.1,2");
       },
       {"--keys", "ENTER,C,G", "B.VSM"}, 3, "stay in HYSTREM.$$1",
       {{kResults, Holds("\"S2\",1,.1,2\r\n\"S1\",")}}},
      {"a Ctrl-Z in the middle of the ResultsFile refuses the save",
       [](const fs::path& d) {
         WriteBytes(d / "B.VSM", kTwo);
         WriteBytes(d / kResults, "\r\n\x1A" + std::string(200, ' '));
       },
       {"--keys", "ENTER,C,G,F", "B.VSM"}, 1, "a Ctrl-Z at byte 3 hides everything", {}},
      {"a Ctrl-Z before the end: the samples behind it are named, the tail is kept",
       [&](const fs::path& d) {
         const std::size_t at = sedBytes.find("AMO,SED1-03");
         WriteBytes(d / "Z.VSM", sedBytes.substr(0, at) + "\x1A" + sedBytes.substr(at));
       },
       {"--batch", "--save", "Z.VSM"}, 0, "a Ctrl-Z ends the readable content here",
       {{"Z.VSM", Holds("\x1A" + sedBytes.substr(sedBytes.find("AMO,SED1-03")))},
        {kResults, Gone()}}},
      {"a Day plot named like the measurement file is refused before anything is written",
       [&](const fs::path& d) { WriteBytes(d / "data.svg", sedBytes); },
       {"--batch", "--day-plot", "data.svg", "data.svg"}, 1,
       "data.svg: Refused: this run reads this file", {}},
      {"a figure that would land on the measurement file is refused; the file keeps its bytes",
       [](const fs::path& d) { WriteBytes(d / "M.svg", kSampleM); },
       {"--batch", "--plots", ".", "M.svg"}, 1, "M.svg: Refused: this run reads this file", {}},
      {"the same in the interactive run",
       [](const fs::path& d) { WriteBytes(d / "M.svg", kSampleM); },
       {"--plots", ".", "--keys", "ENTER,C,F", "M.svg"}, 1,
       "M.svg: Refused: this run reads this file",
       {{kResults, Empty()}}},
      {"a measurement file named like the ResultsFile is refused, not appended to",
       [](const fs::path& d) { WriteBytes(d / kResults, kTwo); },
       {"--keys", "ENTER,C,G,F", kResults}, 1,
       "HYSTREM.$$1: Refused: HYSTREM.$$1 in the current folder is the program's own file", {}},
      {"two samples of one name: the batch save says that each got the other's PAR lines",
       [](const fs::path& d) { WriteBytes(d / "D.VSM", kTwoOfOneName); },
       {"--batch", "--save", "D.VSM"}, 0,
       "warning: D.VSM holds more than one sample named \"S1\": each of them got the PAR "
       "lines of every result saved under its name",
       {{"D.VSM", Holds("\"PAR\"", 4)}}},
      {"and so does the finish of a G on one of them",
       [](const fs::path& d) { WriteBytes(d / "D.VSM", kTwoOfOneName); },
       {"--keys", "ENTER,C,G,F", "D.VSM"}, 0,
       "warning: D.VSM holds more than one sample named \"S1\"", {{"D.VSM", Holds("\"PAR\"", 2)}}},
  };
  for (const auto& c : cases) ExpectCase(c);
}


// Cases that need more than a plain run: a file-size limit, another user, a read-only
// mount. Each names a probe (a shell command that must succeed where it can run) and the
// shell text that runs the program (see RunHystrem); a machine without the means skips the
// case and says so. `notSaid` lists what the message must not hold.
struct ShellCase {
  HostileCase c;
  std::string probe;
  std::string shellBefore;
  std::vector<std::string> notSaid;
};

// The program run under a file-size limit of `bytes` (prlimit takes bytes, where the
// shell's ulimit -f counts blocks of a size that depends on the shell); its table goes to
// /dev/null, which no limit holds back.
std::string UnderFileSizeLimit(long bytes) {
  return "sh -c 'exec prlimit --fsize=" + std::to_string(bytes) +
         " \"$0\" \"$@\" >/dev/null' ";
}
constexpr const char* kLimitProbe = "prlimit --fsize=100000 true";
// Runs as the unprivileged user 65534, so that the file modes bind; only root can.
constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
constexpr const char* kNobodyProbe =
    "[ \"$(id -u)\" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups true";
// The folder "ro" of the case's directory mounted read-only, in a mount namespace of the
// program's own.
constexpr const char* kReadOnly =
    "unshare -m sh -c 'mount --bind -o ro ro ro && exec \"$0\" \"$@\"' ";
constexpr const char* kReadOnlyProbe =
    "d=$(mktemp -d) && unshare -m sh -c \"mount --bind -o ro $d $d\"; r=$?; rmdir $d; exit $r";

// A directory that the unprivileged user may write into.
void OpenToAll(const fs::path& d) { fs::permissions(d, fs::perms::all); }
void GiveTo(const fs::path& file, uid_t uid) { ASSERT_EQ(::chown(file.c_str(), uid, uid), 0); }

TEST(HostileFiles, LimitsOtherUsersAndReadOnlyDisksEndWithTheFilesNameAndCause) {
  const std::string sedBytes = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  const std::string importInput = std::string(HYSTREM_TEST_DATA_DIR) + "/import/C2.hys";
  constexpr long kLimit = 12288;  // less than SED1.VSM and its figures, more than kTwo
  const std::vector<ShellCase> cases = {
      {{"a G whose record would pass the file-size limit leaves the ResultsFile as it was",
        [&](const fs::path& d) {
          WriteBytes(d / "B.VSM", kTwo);
          const fs::path a = d / "A.VSM";
          std::string records;
          while (records.size() < kLimit - 200) records += Record("S2", &a);
          while (records.size() < kLimit - 20) records += "\r\n";
          WriteBytes(d / kResults, records);
        },
        {"--keys", "ENTER,C,G,F", "B.VSM"}, 1,
        "HYSTREM.$$1: the file-size limit (ulimit -f) was reached (this result was not saved",
        {}},
       kLimitProbe, UnderFileSizeLimit(kLimit), {}},
      {{"an E that would pass the limit leaves the export file whole, without half a block",
        [&](const fs::path& d) {
          WriteBytes(d / "B.VSM", kTwo);
          WriteBytes(d / "B.PLT", std::string(kLimit - 100, 'x'));
        },
        {"--keys", "ENTER,C,E,F", "B.VSM"}, 1,
        "B.PLT: the file-size limit (ulimit -f) was reached (nothing of this export was written",
        {{kResults, Empty()}}},
       kLimitProbe, UnderFileSizeLimit(kLimit), {}},
      {{"a finish past the limit keeps the file and the record, and leaves no temporary file",
        [&](const fs::path& d) { WriteBytes(d / "SED.VSM", sedBytes); },
        {"--keys", "ENTER,C,G,F", "SED.VSM"}, 1,
        "SED.VSM: the file-size limit (ulimit -f) was reached (the measurement file is "
        "unchanged; the saved results stay in HYSTREM.$$1)",
        {{kResults, Holds("\"SED1-01\",")}}},
       kLimitProbe, UnderFileSizeLimit(kLimit), {".tmp"}},
      {{"a batch save past the limit saves nothing and leaves nothing",
        [&](const fs::path& d) { WriteBytes(d / "SED.VSM", sedBytes); },
        {"--batch", "--save", "SED.VSM"}, 1,
        "SED.VSM: the file-size limit (ulimit -f) was reached (the measurement file is "
        "unchanged; this run's results were not saved)",
        {}},
       kLimitProbe, UnderFileSizeLimit(kLimit), {".tmp"}},
      {{"an import past the limit leaves neither an empty output nor a temporary file",
        [](const fs::path&) {}, {"--import", "OUT.VSM", importInput}, 1,
        "OUT.VSM: the file-size limit (ulimit -f) was reached", {}},
       kLimitProbe, UnderFileSizeLimit(200), {".tmp"}},
      {{"a figure past the limit stops the run; no figure is left half-written",
        [&](const fs::path& d) { WriteBytes(d / "SED.VSM", sedBytes); },
        {"--batch", "--plots", ".", "SED.VSM"}, 1,
        "SED1-01.svg: the file-size limit (ulimit -f) was reached", {}},
       kLimitProbe, UnderFileSizeLimit(kLimit), {".tmp"}},
      {{"a Day plot past the limit is not written, not even in part",
        [&](const fs::path& d) { WriteBytes(d / "SED.VSM", sedBytes); },
        {"--batch", "--day-plot", "D.svg", "SED.VSM"}, 1,
        "D.svg: the file-size limit (ulimit -f) was reached", {}},
       kLimitProbe, UnderFileSizeLimit(4096), {".tmp"}},
      {{"a writable file in a folder that is not: the folder is named, not a hidden file",
        [](const fs::path& d) {
          OpenToAll(d);
          fs::create_directory(d / "data");
          WriteBytes(d / "data" / "B.VSM", kTwo);
          GiveTo(d / "data" / "B.VSM", 65534);
        },
        {"--keys", "ENTER,C,G,F", "data/B.VSM"}, 1,
        "data/B.VSM: Permission denied: the folder data is not writable",
        {{kResults, Holds("\"S1\",")}}},
       kNobodyProbe, kAsNobody, {".tmp"}},
      {{"another user's file that one may write is saved into, saying whose it becomes",
        [](const fs::path& d) {
          OpenToAll(d);
          WriteBytes(d / "B.VSM", kTwo);
          fs::permissions(d / "B.VSM", fs::perms::all & ~fs::perms::owner_exec &
                                           ~fs::perms::group_exec & ~fs::perms::others_exec);
        },
        {"--batch", "--save", "B.VSM"}, 0,
        "B.VSM: warning: the file belongs to root:root; its new content will belong to ",
        {{"B.VSM", Holds("\"PAR\"", 2)}}},
       kNobodyProbe, kAsNobody, {}},
      {{"a file on a read-only file system is named so, and the batch does not say to retry",
        [](const fs::path& d) {
          fs::create_directory(d / "ro");
          WriteBytes(d / "ro" / "B.VSM", kTwo);
        },
        {"--batch", "--save", "ro/B.VSM"}, 1,
        "ro/B.VSM: Read-only file system: the file cannot be changed there (the measurement "
        "file is unchanged; this run's results were not saved)\nhystrem: nothing of this "
        "batch run was saved\n",
        {}},
       kReadOnlyProbe, kReadOnly, {"write-protected", "again"}},
      {{"a finish on a read-only file system keeps the saved result",
        [](const fs::path& d) {
          fs::create_directory(d / "ro");
          WriteBytes(d / "ro" / "B.VSM", kTwo);
        },
        {"--keys", "ENTER,C,G,F", "ro/B.VSM"}, 1, "ro/B.VSM: Read-only file system",
        {{kResults, Holds("\"S1\",")}}},
       kReadOnlyProbe, kReadOnly, {"write-protected"}},
      // A disk with too little room for the new content, in a mount namespace of the run's
      // own (what it holds goes with the run: the message is what is checked).
      {{"a full disk names the file, never the hidden temporary",
        [&](const fs::path& d) {
          fs::create_directory(d / "full");
          WriteBytes(d / "SED.VSM", sedBytes);
        },
        {"--batch", "--save", "full/SED.VSM"}, 1,
        "full/SED.VSM: Disk full (the measurement file is unchanged; this run's results were "
        "not saved)",
        {}},
       "d=$(mktemp -d) && unshare -m sh -c \"mount -t tmpfs -o size=64k tmpfs $d\"; r=$?; "
       "rmdir $d; exit $r",
       "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs full && cp SED.VSM full/ && "
       "head -c 40000 /dev/zero >full/pad && exec \"$0\" \"$@\"' ",
       {".tmp"}},
  };
  int skipped = 0;
  for (const auto& sc : cases) {
    if (std::system(("(" + sc.probe + ") >/dev/null 2>&1").c_str()) != 0) {
      std::cout << "skipped (this machine cannot run it): " << sc.c.what << "\n";
      ++skipped;
      continue;
    }
    ExpectCase(sc.c, sc.shellBefore, sc.notSaid);
  }
  RecordProperty("skipped", skipped);
}

// Ten imports into one file at once: each reads the file, adds its block and renames the
// new content in place. Without the lock all but one would lose their update.
TEST(HostileFiles, ConcurrentImportsIntoOneFileLoseNoBlock) {
  const testing::ScratchDirectory dir;
  const std::string input = std::string(HYSTREM_TEST_DATA_DIR) + "/import/C2.hys";
  std::string command = "cd " + testing::ShellQuote(dir.path().string()) + " && for i in 0 1 2 3 4 5 6 7 8 9; do " +
                        testing::ShellQuote(HYSTREM_BINARY) + " --import ALL.VSM --name N$i " +
                        testing::ShellQuote(input) + " >/dev/null 2>&1 & done; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string all = ReadBytes(dir / "ALL.VSM");
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(all.find("\"AMO\",\"N" + std::to_string(i) + "\""), std::string::npos) << i;
  }
}

// A run that ends with an empty ResultsFile deletes it, but not while another run in the
// directory holds it to write a record, which must not go into a deleted file. The other run
// is played by the shell. hystrem's screens go into a pipe that the shell reads only once it
// holds the ResultsFile's lock, so hystrem is still at its selection screen then, however
// fast it runs; the shell then lets it go on, waits until hystrem waits for the lock at its
// end (or has ended), writes a record through its open descriptor and lets go. The record
// must be in the ResultsFile, or merged into the file.
TEST(HostileFiles, AnEmptyResultsFileIsNotDeletedUnderARecordBeingWritten) {
  const testing::ScratchDirectory dir;
  WriteBytes(dir / "B.VSM", kTwo);
  std::string keys;
  for (int i = 0; i < 300; ++i) keys += "DOWN,UP,";
  keys += "C";
  const std::string record = Record("S2", nullptr);
  const std::string command =
      "cd " + testing::ShellQuote(dir.path().string()) + " && { mkfifo screens; " +
      testing::ShellQuote(HYSTREM_BINARY) + " --text --keys " + keys +
      " B.VSM >screens 2>.err & pid=$!; exec 8<screens; " +
      "while [ ! -e '" + kResults + "' ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done; " +
      "exec 9<>'" + kResults + "'; flock 9; cat <&8 >/dev/null 9>&- & exec 8<&-; " +
      "while kill -0 $pid 2>/dev/null && ! grep -q waiting .err; do sleep 0.01; done; " +
      "printf '%s\r\n' '" + record.substr(0, record.size() - 2) + "' >&9; exec 9>&-; " +
      "wait $pid; }";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(dir / ".err");
  EXPECT_NE(ReadBytes(dir / ".err").find("waiting"), std::string::npos)
      << "hystrem ended before the shell held the lock";
  const bool kept = fs::exists(dir / kResults) && ReadBytes(dir / kResults) == record;
  const bool merged = Count(ReadBytes(dir / "B.VSM"), "\"PAR\"") == 2;
  EXPECT_TRUE(kept || merged) << ReadBytes(dir / ".err");
}

// SIGINT, SIGTERM, SIGHUP (a closed terminal) or SIGQUIT at any moment of a write-back: the
// run ends with 128 + the signal and the records kept, or has finished; never a temporary
// file left, never a half file.
TEST(HostileFiles, AnInterruptedWriteBackKeepsTheRecordsAndLeavesNoTemporaryFile) {
  const testing::ScratchDirectory dir;
  std::string big, records;
  for (int s = 0; s < 4000; ++s) {
    big += "AMO,S" + std::to_string(s) + ",.5,n\r\n";
    for (int i = 0; i < 30; ++i) big += "REM," + std::to_string(i) + ",.1,5.5,.1\r\n";
    records += "\"S" + std::to_string(s) + "\",1,.1,2,.2,3,.3,4,.4,5,.5,6,.6\r\n";
  }
  int interrupted = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const int delayMs : {0, 20, 40, 60, 80, 120, 200}) {
      SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
      WriteBytes(dir / "BIG.VSM", big);
      WriteBytes(dir / kResults, records);
      const std::string command =
          "cd " + testing::ShellQuote(dir.path().string()) + " && { " +
          // The shell starts a background job with SIGINT and SIGQUIT ignored; this one gets
          // the signals' default actions, as a job in the foreground has.
          "env --default-signal=INT,QUIT " + testing::ShellQuote(HYSTREM_BINARY) +
          " --keys C BIG.VSM >/dev/null 2>.err & sleep " + std::to_string(delayMs / 1000.0) +
          "; kill -" + std::to_string(signal) +
          " $! 2>/dev/null; wait $!; echo $? >.status; }";
      ASSERT_EQ(std::system(command.c_str()), 0);
      const int status = std::stoi(ReadBytes(dir / ".status"));
      const std::string data = ReadBytes(dir / "BIG.VSM");
      const bool merged = data != big;
      if (merged) {
        EXPECT_EQ(Count(data, "\"PAR\""), 4000);
      }
      if (status == 128 + signal) {
        ++interrupted;
        if (!merged) {
          EXPECT_EQ(ReadBytes(dir / kResults), records);
        }
      } else {
        EXPECT_EQ(status, 0) << ReadBytes(dir / ".err");
        EXPECT_TRUE(merged);
      }
      for (const auto& e : fs::directory_iterator(dir.path())) {
        EXPECT_NE(e.path().filename().string().rfind(".BIG.VSM.", 0), 0u)
            << "left behind: " << e.path().filename();
      }
      fs::remove(dir / ".err");
      fs::remove(dir / ".status");
    }
  }
  // Which moments the signals meet differs by machine; the outcome may not.
  RecordProperty("interrupted", interrupted);
}

// A background job's SIGINT is ignored from its start (the shell does so, so that a Ctrl-C
// meant for the foreground job passes it by): it stays ignored through the write-back, which
// the interrupts sent all along its run cannot stop.
TEST(HostileFiles, AnInterruptIgnoredAtTheStartStaysIgnoredThroughTheWriteBack) {
  const testing::ScratchDirectory dir;
  std::string big, records;
  for (int s = 0; s < 4000; ++s) {
    big += "AMO,S" + std::to_string(s) + ",.5,n\r\n";
    for (int i = 0; i < 30; ++i) big += "REM," + std::to_string(i) + ",.1,5.5,.1\r\n";
    records += "\"S" + std::to_string(s) + "\",1,.1,2,.2,3,.3,4,.4,5,.5,6,.6\r\n";
  }
  WriteBytes(dir / "BIG.VSM", big);
  WriteBytes(dir / kResults, records);
  const std::string command =
      "cd " + testing::ShellQuote(dir.path().string()) + " && { env --ignore-signal=INT " +
      testing::ShellQuote(HYSTREM_BINARY) + " --keys C BIG.VSM >/dev/null 2>.err & " +
      "pid=$!; while c=$(cat /proc/$pid/comm 2>/dev/null) && [ \"$c\" != hystrem ]; do " +
      "sleep 0.001; done; " +
      "while kill -INT $pid 2>/dev/null; do sleep 0.002; done; wait $pid; echo $? >.status; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(dir / ".status"), "0\n") << ReadBytes(dir / ".err");
  EXPECT_EQ(Count(ReadBytes(dir / "BIG.VSM"), "\"PAR\""), 4000);
}

// A table whose reader has gone (`| head`): the run says so and what was saved, and ends
// with status 1, instead of vanishing without a word at its next write.
TEST(HostileFiles, AClosedTableOutputIsReportedWithWhatWasSaved) {
  const testing::ScratchDirectory dir;
  const std::string sed = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  for (const char* name : {"F1.VSM", "F2.VSM"}) WriteBytes(dir / name, sed);
  // The reader is gone before the first row is written.
  const std::string command = "cd " + testing::ShellQuote(dir.path().string()) +
                              " && { { sleep 0.3; " + testing::ShellQuote(HYSTREM_BINARY) +
                              " --batch --save F1.VSM F2.VSM 2>.err; echo $? >.status; } | true; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadBytes(dir / ".status"), "1\n") << ReadBytes(dir / ".err");
  EXPECT_NE(ReadBytes(dir / ".err").find("cannot write the table to standard output"),
            std::string::npos)
      << ReadBytes(dir / ".err");
  EXPECT_NE(ReadBytes(dir / ".err").find("nothing was saved"), std::string::npos)
      << ReadBytes(dir / ".err");
  EXPECT_EQ(ReadBytes(dir / "F1.VSM"), sed);
  EXPECT_EQ(ReadBytes(dir / "F2.VSM"), sed);
}

// Standard output on a full disk (/dev/full): what the run was to print is lost, and the
// status says so instead of 0.
TEST(HostileFiles, AStandardOutputThatTakesNothingEndsWithStatus1) {
  const testing::ScratchDirectory dir;
  WriteBytes(dir / "B.VSM", kTwo);
  const std::string importInput = std::string(HYSTREM_TEST_DATA_DIR) + "/import/C2.hys";
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"--version"},
      {"--keys", "C", "--text", "B.VSM"},
      {"--import", "OUT.VSM", importInput},
  };
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments.front());
    std::string command = "cd " + testing::ShellQuote(dir.path().string()) + " && " +
                          testing::ShellQuote(HYSTREM_BINARY);
    for (const auto& a : arguments) {
      command += ' ';
      command += testing::ShellQuote(a);
    }
    command += " >/dev/full 2>.err; echo $? >.status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / ".status"), "1\n");
    EXPECT_NE(ReadBytes(dir / ".err").find("cannot write"), std::string::npos)
        << ReadBytes(dir / ".err");
  }
}

// A POSIX ACL that lets a colleague write the file, and its mask, outlive the write-back.
TEST(HostileFiles, TheWriteBackKeepsTheFilesAcl) {
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl and getfacl (Debian's acl) are not installed";
  }
  const testing::ScratchDirectory dir;
  WriteBytes(dir / "B.VSM", kTwo);
  const std::string cd = "cd " + testing::ShellQuote(dir.path().string()) + " && ";
  if (std::system((cd + "setfacl -m u:65534:rw,g:65534:r B.VSM 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system takes no ACL";
  }
  ASSERT_EQ(std::system((cd + "getfacl -cp B.VSM >.before").c_str()), 0);
  const testing::ProgramResult run =
      testing::RunHystrem(dir.path(), {"--batch", "--save", "B.VSM"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(std::system((cd + "getfacl -cp B.VSM >.after").c_str()), 0);
  EXPECT_EQ(Count(ReadBytes(dir / "B.VSM"), "\"PAR\""), 2);
  EXPECT_EQ(ReadBytes(dir / ".after"), ReadBytes(dir / ".before"));
  EXPECT_NE(ReadBytes(dir / ".after").find("user:"), std::string::npos);
}


// The example file with its line ends replaced: every CR LF by a LF, or by CR LF, LF and CR
// in turn.
std::string WithLineEnds(const std::string& crLf, bool mixed) {
  std::string out;
  int line = 0;
  for (std::size_t i = 0; i < crLf.size(); ++i) {
    if (crLf[i] == '\r' && i + 1 < crLf.size() && crLf[i + 1] == '\n') {
      const int kind = mixed ? line++ % 3 : 1;
      out += kind == 0 ? "\r\n" : kind == 1 ? "\n" : "\r";
      ++i;
    } else {
      out += crLf[i];
    }
  }
  return out;
}

// A copy with Unix or mixed line ends reads to the same pages and table as the original,
// and G on every page and F give the same file, with CR LF line ends.
TEST(HostileFiles, UnixAndMixedLineEndsReadAsTheCrLfOriginal) {
  const std::string original = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  std::string keys = "ENTER,ENTER,ENTER,ENTER,ENTER,ENTER,ENTER,ENTER,C";
  for (int i = 0; i < 8; ++i) keys += i < 7 ? ",G,P" : ",G,F";
  std::optional<testing::ProgramResult> batch0, pages0;
  std::string merged0;
  for (const auto& [what, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"CR LF", original},
                                                        {"LF", WithLineEnds(original, false)},
                                                        {"mixed", WithLineEnds(original, true)}}) {
    SCOPED_TRACE(what);
    const testing::ScratchDirectory dir;
    WriteBytes(dir / "DATA.VSM", bytes);
    const testing::ProgramResult batch = testing::RunHystrem(dir.path(), {"--batch", "data"});
    const testing::ProgramResult pages =
        testing::RunHystrem(dir.path(), {"--keys", keys, "--text", "data"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    ASSERT_EQ(pages.status, 0) << pages.err;
    const std::string merged = ReadBytes(dir / "DATA.VSM");
    EXPECT_EQ(Count(merged, "\"PAR\""), 8);
    if (!batch0) {
      batch0 = batch;
      pages0 = pages;
      merged0 = merged;
      continue;
    }
    EXPECT_EQ(batch.out, batch0->out);
    EXPECT_EQ(pages.out, pages0->out);
    EXPECT_EQ(merged, merged0);
  }
}


TEST(HostileFiles, ACtrlZBeforeTheEndIsNamedOnTheSelectionScreenToo) {
  const testing::ScratchDirectory dir;
  const std::string bytes = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  const std::size_t at = bytes.find("AMO,SED1-03");
  WriteBytes(dir / "Z.VSM", bytes.substr(0, at) + "\x1A" + bytes.substr(at));
  const testing::ProgramResult run = testing::RunHystrem(dir.path(), {"--keys", "C", "--text", "z"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Z.VSM: line 253: a Ctrl-Z ends the readable content here; the 9512 "
                         "bytes behind it are not read"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("Aviso: Ctrl-Z na linha 253; as amostras depois dele nao sao lidas"),
            std::string::npos);
}


// The example's samples `copies` times over, numbered, with every point's moment times
// `momentScale`: two versions of one file, as a remeasurement gives them.
std::string ExampleCopies(int copies, double momentScale) {
  const std::string example = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  std::string scaled;
  for (std::size_t at = 0; at < example.size();) {
    std::size_t end = example.find("\r\n", at);
    end = end == std::string::npos ? example.size() : end + 2;
    std::string line = example.substr(at, end - at);
    at = end;
    if (momentScale != 1 && (line.rfind("REM,", 0) == 0 || line.rfind("HIS,", 0) == 0)) {
      // The third number is the moment.
      const std::size_t from = line.find(',', line.find(',', 4) + 1) + 1;
      const std::size_t to = line.find(',', from);
      line.replace(from, to - from,
                   std::to_string(std::stod(line.substr(from, to - from)) * momentScale));
    }
    scaled += line;
  }
  const std::size_t firstSample = scaled.find("AMO,");
  std::string bytes = scaled.substr(0, firstSample);
  const std::string samples = scaled.substr(firstSample);
  for (int i = 0; i < copies; ++i) {
    std::string copy = samples;
    const std::string prefix = "AMO,C" + std::to_string(i) + "-";
    for (std::size_t at = copy.find("AMO,"); at != std::string::npos;
         at = copy.find("AMO,", at + prefix.size())) {
      copy.replace(at, 4, prefix);
    }
    bytes += copy;
  }
  return bytes;
}

// Runs hystrem in `dir` with its standard output going into a pipe of one page, which is
// not read before `meanwhile` ran: once the run's first output is in the pipe (and `ready`
// holds, when given), it has read its measurement file or is reading it, and a run whose
// output up to a point is more than the pipe and its own output buffer hold is held before
// that point until `meanwhile` is done. Then the rest of the output is read. `held` says
// whether the run got there before it ended. Its standard error goes to `errFile`.
testing::ProgramResult RunHeldAtOutput(const fs::path& dir, const std::vector<std::string>& args,
                                       const std::function<void()>& meanwhile, bool& held,
                                       const std::function<bool()>& ready = nullptr,
                                       std::optional<fs::path> errFile = std::nullopt) {
  // A name of its own: a run that `meanwhile` starts uses the runner's.
  if (!errFile) errFile = dir / ".held-stderr";
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
  ::fcntl(pipe[0], F_SETPIPE_SZ, 4096);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(HYSTREM_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(errFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 ||
        ::dup2(pipe[1], 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(127);
    }
    ::execv(HYSTREM_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  held = false;
  bool ended = false;
  int status = 0;
  for (int waitedMs = 0; waitedMs < 30000 && !held && !ended; ++waitedMs) {
    int queued = 0;
    if (::ioctl(pipe[0], FIONREAD, &queued) == 0 && queued > 0 && (!ready || ready())) {
      held = true;
    } else if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
    } else {
      ::usleep(1000);
    }
  }
  meanwhile();
  testing::ProgramResult result;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  if (!ended) ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = ReadBytes(*errFile);
  fs::remove(*errFile);
  return result;
}

// A remeasured file put in place (renamed over the old one, as a finish or an import in
// another run does) while a batch run reads it: the table is the old file's, whole, and the
// run saves nothing into the new file, whose bytes stay as they were put there. A parallel
// run needs a file larger than what it reads ahead, so that some ranges are read after the
// replacement.
TEST(HostileFiles, AFileReplacedWhileABatchReadsItGivesTheOldTableAndSavesNothing) {
  const struct {
    const char* what;
    int copies;
    const char* jobs;
  } kCases[] = {
      {"one thread: the old results must not go into the new file by name", 80, "1"},
      {"four threads: every range reads the file the run opened", 1900, "4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const testing::ScratchDirectory dir;
    const std::string before = ExampleCopies(c.copies, 1), after = ExampleCopies(c.copies, 2);
    WriteBytes(dir / "OLD.VSM", before);
    const testing::ProgramResult oldTable = testing::RunHystrem(dir.path(), {"--batch", "OLD.VSM"});
    ASSERT_EQ(oldTable.status, 0) << oldTable.err;
    fs::rename(dir / "OLD.VSM", dir / "F.VSM");
    bool held = false;
    const testing::ProgramResult run = RunHeldAtOutput(
        dir.path(), {"--batch", "--save", "--jobs", c.jobs, "F.VSM"},
        [&] {
          WriteBytes(dir / "NEW.VSM", after);
          fs::rename(dir / "NEW.VSM", dir / "F.VSM");
        },
        held);
    ASSERT_TRUE(held) << "the run ended before its table reached the pipe";
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("F.VSM: the file changed while it was read; nothing was saved"),
              std::string::npos)
        << run.err;
    // The old file's table, with the name the run was given.
    std::string expected = oldTable.out;
    for (std::size_t at = expected.find("OLD.VSM"); at != std::string::npos;
         at = expected.find("OLD.VSM", at)) {
      expected.replace(at, 7, "F.VSM");
    }
    EXPECT_TRUE(run.out == expected) << "the table is not the old file's";
    EXPECT_TRUE(ReadBytes(dir / "F.VSM") == after) << "the new file was changed";
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"F.VSM"});
  }
}


// Two interactive runs on one file. While this run waits on its selection screen (sample 2
// marked), the file changes under it; at C it reads the list again and goes on with its
// samples, found by name and order. Another run's finish (a PAR line under sample 1 moves
// every line after it) is said in one line and this run's result joins it; a marked sample
// that is really gone stops the run.
TEST(HostileFiles, ARunGoesOnAfterAnotherRunWroteIntoItsFile) {
  const std::string sed = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  std::string keys = "DOWN,ENTER,";
  for (int i = 0; i < 300; ++i) keys += "DOWN,UP,";  // screens enough to fill the pipe
  keys += "C,G,F";
  const std::size_t second = sed.find("AMO,SED1-02A"), third = sed.find("AMO,SED1-02B");
  const struct {
    const char* what;
    std::function<void(const fs::path&)> meanwhile;
    int status;
    const char* message;
    std::function<void(const std::string&)> check;
  } kCases[] = {
      {"another run saved sample 1 and finished",
       [](const fs::path& d) {
         const testing::ProgramResult other =
             testing::RunHystrem(d, {"--keys", "ENTER,C,G,F", "SED1.VSM"});
         EXPECT_EQ(other.status, 0) << other.err;
       },
       0, "another run wrote its results into SED1.VSM; the list was read again\n",
       [](const std::string& bytes) {
         EXPECT_EQ(Count(bytes, "\"PAR\""), 2);
         for (const char* sample : {"SED1-01", "SED1-02A"}) {
           const std::size_t amo = bytes.find("\"AMO\",\"" + std::string(sample) + "\"");
           ASSERT_NE(amo, std::string::npos) << sample;
           EXPECT_EQ(bytes.compare(bytes.find("\r\n", amo) + 2, 5, "\"PAR\""), 0) << sample;
         }
       }},
      {"sample 2 was taken out of the file",
       [&](const fs::path& d) { WriteBytes(d / "SED1.VSM", sed.substr(0, second) + sed.substr(third)); },
       1, "SED1.VSM: The file changed since it was listed: sample \"SED1-02A\" is no longer in it",
       [&](const std::string& bytes) {
         EXPECT_TRUE(bytes == sed.substr(0, second) + sed.substr(third));
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const testing::ScratchDirectory dir;
    WriteBytes(dir / "SED1.VSM", sed);
    bool held = false;
    const testing::ProgramResult run = RunHeldAtOutput(
        dir.path(), {"--text", "--keys", keys, "SED1.VSM"}, [&] { c.meanwhile(dir.path()); },
        held);
    ASSERT_TRUE(held) << "the run ended before its screens reached the pipe";
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    c.check(ReadBytes(dir / "SED1.VSM"));
  }
}


// A run's own results follow the file it opened when its folder is renamed between G and
// F: with the run inside the folder (a name without the folder) and with the folder in the
// name, the finish writes the PAR line into the file where it now stands.
TEST(HostileFiles, ARunsOwnResultsFollowItsFileWhenItsFolderIsRenamed) {
  const std::string sed = ReadBytes(fs::path(HYSTREM_EXAMPLES_DIR) / "SED1.VSM");
  std::string keys = "ENTER,C,G,";
  for (int i = 0; i < 20; ++i) keys += "DOWN,";  // pages enough to fill the pipe
  keys += "F";
  const struct {
    const char* what;
    bool runInside;
    const char* message;
  } kCases[] = {
      {"the run inside the folder", true, ""},
      {"the folder in the file's name", false, " (its folder was renamed or moved)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const testing::ScratchDirectory dir;
    fs::create_directory(dir / "A");
    WriteBytes(dir / "A" / "SED1.VSM", sed);
    const fs::path runDir = c.runInside ? dir / "A" : dir.path();
    const fs::path results = runDir / kResults;
    bool held = false;
    const testing::ProgramResult run = RunHeldAtOutput(
        runDir, {"--text", "--keys", keys, c.runInside ? "SED1.VSM" : "A/SED1.VSM"},
        [&] { fs::rename(dir / "A", dir / "MOVED"); }, held,
        [&] { return fs::exists(results) && fs::file_size(results) > 0; },
        dir / ".held-stderr");
    ASSERT_TRUE(held) << "the run ended before its G";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    const std::string merged = ReadBytes(dir / "MOVED" / "SED1.VSM");
    EXPECT_EQ(Count(merged, "\"PAR\""), 1);
    EXPECT_EQ(merged.compare(merged.find("\r\n", merged.find("SED1-01")) + 2, 5, "\"PAR\""), 0);
    EXPECT_FALSE(fs::exists(c.runInside ? dir / "MOVED" / kResults : results));
  }
}


// The file changes between this run's G (on sample 1) and its F. A remeasured version put in
// place would get the old data's result under the sample's name: nothing is saved, and the
// record G appended is taken back. Another run's finish (PAR lines only) changes none of the
// data: the finish goes on.
TEST(HostileFiles, AFinishSavesOnlyResultsOfTheDataInTheFile) {
  const std::string before = ExampleCopies(1, 1), remeasured = ExampleCopies(1, 2);
  std::string keys = "ENTER,C,G,";
  for (int i = 0; i < 20; ++i) keys += "DOWN,";  // pages enough to fill the pipe
  keys += "F";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> meanwhile;
    int status;
    const char* message;
    std::function<void(const std::string&)> check;
  } kCases[] = {
      {"a remeasured version renamed over the file",
       [&](const fs::path& d) {
         WriteBytes(d / "NEW.VSM", remeasured);
         fs::rename(d / "NEW.VSM", d / "F.VSM");
       },
       1, "F.VSM: the file changed while it was read; nothing was saved\n",
       [&](const std::string& bytes) { EXPECT_TRUE(bytes == remeasured); }},
      {"another run saved sample 2 and finished",
       [](const fs::path& d) {
         const testing::ProgramResult other =
             testing::RunHystrem(d, {"--keys", "DOWN,ENTER,C,G,F", "F.VSM"});
         EXPECT_EQ(other.status, 0) << other.err;
       },
       0, "", [](const std::string& bytes) { EXPECT_EQ(Count(bytes, "\"PAR\""), 2); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const testing::ScratchDirectory dir;
    WriteBytes(dir / "F.VSM", before);
    const fs::path results = dir / kResults;
    bool held = false;
    const testing::ProgramResult run = RunHeldAtOutput(
        dir.path(), {"--text", "--keys", keys, "F.VSM"}, [&] { c.meanwhile(dir.path()); },
        held, [&] { return fs::exists(results) && fs::file_size(results) > 0; });
    ASSERT_TRUE(held) << "the run ended before its G";
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    c.check(ReadBytes(dir / "F.VSM"));
    EXPECT_FALSE(fs::exists(results)) << "a record was left: " << ReadBytes(results);
  }
}

}  // namespace
}  // namespace hystrem
