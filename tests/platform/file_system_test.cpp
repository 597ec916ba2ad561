#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/byte_files.h"
#include "support/expect_error.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

namespace fs = std::filesystem;

using namespace testing;

unsigned ModeBits(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777u;
}

// Turns the injected failures off again whatever a test does.
class FileSystem : public ::testing::Test {
 protected:
  void TearDown() override {
    testing::FailWritesAfter(-1);
    testing::FailReplacementCommits(false);
  }
  ScratchDirectory dir_;
};

TEST_F(FileSystem, AppendStartsAtTheFirstCtrlZWithinTheLast128Bytes) {
  const std::string z = "\x1A";
  const std::string pad(127, 'p');
  struct Case {
    const char* what;
    bool exists;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"missing file is created", false, "", "NEW"},
      {"plain end", true, "abc\r\n", "abc\r\nNEW"},
      {"trailing Ctrl-Z cut", true, "abc" + z, "abcNEW"},
      {"first of several Ctrl-Z", true, "abc" + z + "x" + z + z, "abcNEW"},
      {"Ctrl-Z 128th byte from the end", true, "abc" + z + pad, "abcNEW"},
      {"Ctrl-Z 129th byte from the end", true, "abc" + z + pad + "q",
       "abc" + z + pad + "qNEW"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "append.txt";
    fs::remove(path);
    if (c.exists) WriteBytes(path, c.before);
    OutputFile out(path, OutputFile::Mode::Append);
    out.Write("NEW");
    out.Close();
    EXPECT_EQ(ReadBytes(path), c.after) << c.what;
  }
}

TEST_F(FileSystem, CreateEmptiesAnExistingFile) {
  const std::string path = dir_ / "out.txt";
  WriteBytes(path, "old content\x1A");
  OutputFile out(path, OutputFile::Mode::Create);
  out.Write("new");
  out.Close(true);
  EXPECT_EQ(ReadBytes(path), "new");
}

TEST_F(FileSystem, NoFollowRefusesASymbolicLinkPlantedUnderTheName) {
  const std::string victim = dir_ / "victim.txt";
  WriteBytes(victim, "keep me");
  const std::string planted = dir_ / "HYSTREM.$$1";
  const std::string dangling = dir_ / "HYSTREM.$$2";
  fs::create_symlink(victim, planted);
  fs::create_symlink(dir_ / "would-be-created", dangling);

  for (const std::string& name : {planted, dangling}) {
    for (const auto mode : {OutputFile::Mode::Create, OutputFile::Mode::Append}) {
      EXPECT_TRUE(ThrowsError([&] { OutputFile out(name, mode, true); },
                              ::testing::HasSubstr("symbolic link"), name))
          << "a link was opened: " << name;
    }
  }
  EXPECT_EQ(ReadBytes(victim), "keep me");
  EXPECT_FALSE(fs::exists(dir_ / "would-be-created"));

  // Without noFollow a link is an ordinary way to reach a file.
  OutputFile out(planted, OutputFile::Mode::Append);
  out.Write("!");
  out.Close();
  EXPECT_EQ(ReadBytes(victim), "keep me!");
}

TEST_F(FileSystem, NoFollowRefusesANamedPipeWithoutBlocking) {
  const std::string pipe = dir_ / "HYSTREM.$$1";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_THROW(OutputFile(pipe, OutputFile::Mode::Append, true), HystremError);
}

TEST_F(FileSystem, AFullDiskIsReportedByCloseOrEarlierByWrite) {
  const std::string path = dir_ / "full.txt";
  testing::FailWritesAfter(5);
  {
    OutputFile out(path, OutputFile::Mode::Create);
    out.Write("0123456789");  // buffered: the failure shows when it reaches the disk
    EXPECT_TRUE(ThrowsError([&] { out.Close(); }, "Disk full", path))
        << "Close did not report the full disk";
  }
  EXPECT_EQ(ReadBytes(path), "01234");

  // A large write fails as soon as its buffer goes out, and so does every later one.
  testing::FailWritesAfter(1000);
  OutputFile out(path, OutputFile::Mode::Create);
  const std::string block(1 << 17, 'x');
  EXPECT_THROW(out.Write(block), HystremError);
  EXPECT_THROW(out.Write("y"), HystremError);
  EXPECT_THROW(out.Close(), HystremError);
}

TEST_F(FileSystem, OpeningInAMissingDirectoryNamesTheFile) {
  const std::string path = dir_ / "no-such-dir/out.txt";
  EXPECT_TRUE(
      ThrowsError([&] { OutputFile out(path, OutputFile::Mode::Create); }, "Path not found", path));
}

TEST_F(FileSystem, AtomicReplacementKeepsModeBitsAndLeavesNoTemporaryFile) {
  const std::string path = dir_ / "DATA.VSM";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  {
    AtomicReplacement replacement(path);
    replacement.Write("new ");
    replacement.Write(std::string(100000, 'n'));  // more than one buffer
    EXPECT_EQ(ReadBytes(path), "old");           // untouched until Commit
    replacement.Commit();
  }
  EXPECT_EQ(ReadBytes(path), "new " + std::string(100000, 'n'));
  EXPECT_EQ(ModeBits(path), 0640u);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"DATA.VSM"});

  // A file that did not exist gets the bits of any new file, not the private 0600 of the
  // temporary one.
  const mode_t previousMask = ::umask(022);
  const std::string fresh = dir_ / "FRESH.VSM";
  {
    AtomicReplacement replacement(fresh);
    replacement.Write("x");
    replacement.Commit();
  }
  ::umask(previousMask);
  EXPECT_EQ(ReadBytes(fresh), "x");
  EXPECT_EQ(ModeBits(fresh), 0644u);
}

TEST_F(FileSystem, AtomicReplacementWithoutCommitOrWithAFailureKeepsTheOldBytes) {
  const std::string path = dir_ / "DATA.VSM";
  WriteBytes(path, "old bytes");
  {
    AtomicReplacement abandoned(path);
    abandoned.Write("never seen");
  }
  {
    testing::FailWritesAfter(3);
    AtomicReplacement full(path);
    full.Write("more than three bytes");
    EXPECT_THROW(full.Commit(), HystremError);
    testing::FailWritesAfter(-1);
  }
  {
    testing::FailReplacementCommits(true);
    AtomicReplacement refused(path);
    refused.Write("refused");
    EXPECT_TRUE(
        ThrowsError([&] { refused.Commit(); }, ::testing::HasSubstr("Cannot replace"), path));
  }
  EXPECT_EQ(ReadBytes(path), "old bytes");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"DATA.VSM"});
}

// A commit that leaves the sync to one of the whole folder later is just as whole: a full
// disk or a refused rename keeps the old bytes and leaves no temporary, a success puts
// the new bytes in place, and the folder's sync names a folder it cannot open.
TEST_F(FileSystem, ACommitSyncedLaterIsAsWholeAsOneSyncedAtOnce) {
  const std::string path = dir_ / "FIG.svg";
  for (const Durability durability : {Durability::Now, Durability::Later}) {
    SCOPED_TRACE(durability == Durability::Now ? "now" : "later");
    WriteBytes(path, "old bytes");
    {
      testing::FailWritesAfter(3);
      AtomicReplacement full(path);
      full.Write("more than three bytes");
      EXPECT_TRUE(ThrowsError([&] { full.Commit(durability); }, ::testing::HasSubstr("Disk full"),
                              path));
      testing::FailWritesAfter(-1);
    }
    {
      testing::FailReplacementCommits(true);
      AtomicReplacement refused(path);
      refused.Write("refused");
      EXPECT_THROW(refused.Commit(durability), HystremError);
      testing::FailReplacementCommits(false);
    }
    EXPECT_EQ(ReadBytes(path), "old bytes");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"FIG.svg"});
    WriteFileAtomically(path, std::string(100000, 'n'), durability);
    EXPECT_EQ(ReadBytes(path), std::string(100000, 'n'));
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"FIG.svg"});
  }
  EXPECT_NO_THROW(SyncFileSystemOf(dir_.path().string()));
  const std::string missing = dir_ / "missing";
  EXPECT_TRUE(ThrowsError([&] { SyncFileSystemOf(missing); },
                          ::testing::HasSubstr("File not found"), missing));
}

TEST_F(FileSystem, AtomicReplacementThroughASymbolicLinkReplacesTheRealFile) {
  fs::create_directories(dir_.path() / "real");
  const std::string real = dir_ / "real/DATA.VSM";
  const std::string link = dir_ / "DATA.VSM";
  WriteBytes(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  fs::create_symlink(real, link);

  AtomicReplacement replacement(link);
  replacement.Write("new");
  replacement.Commit();

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(ModeBits(real), 0604u);
  EXPECT_EQ(fs::read_symlink(link).string(), real);
}

TEST_F(FileSystem, ExistsLengthDeleteAndCopy) {
  const std::string path = dir_ / "a.bin";
  const std::string bytes("x\0y\x1A\r\nz", 7);
  WriteBytes(path, bytes);
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(FileLength(path), 7);

  const std::string copy = dir_ / "b.bin";
  WriteBytes(copy, "longer old content");
  CopyFile(path, copy);
  EXPECT_EQ(ReadBytes(copy), bytes);

  DeleteFile(path);
  EXPECT_FALSE(FileExists(path));
  EXPECT_NO_THROW(DeleteFile(path));  // a missing file is no error
  EXPECT_THROW(FileLength(path), HystremError);
  EXPECT_THROW(CopyFile(path, copy), HystremError);
}

TEST_F(FileSystem, ResolveCaseBlindFindsOnlyAUniqueMatch) {
  fs::create_directories(dir_.path() / "one");
  fs::create_directories(dir_.path() / "two");
  WriteBytes(dir_ / "one/sed1.vsm", "");
  WriteBytes(dir_ / "two/Sed1.vsm", "");
  WriteBytes(dir_ / "two/SED1.VSM", "");
  WriteBytes(dir_ / "two/sed2.vsm", "");
  struct Case {
    std::string given;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      {dir_ / "one/SED1.VSM", dir_ / "one/sed1.vsm"},  // unique match
      {dir_ / "one/sed1.vsm", dir_ / "one/sed1.vsm"},  // exact name
      {dir_ / "two/sed1.VSM", dir_ / "two/sed1.VSM"},  // two matches: left as given
      {dir_ / "two/SED1.VSM", dir_ / "two/SED1.VSM"},  // exact name wins over the other
      {dir_ / "two/SED2.VSM", dir_ / "two/sed2.vsm"},
      {dir_ / "one/SED3.VSM", dir_ / "one/SED3.VSM"},  // no match
      {dir_ / "none/SED1.VSM", dir_ / "none/SED1.VSM"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveCaseBlind(c.given), c.resolved) << c.given;

  // A name without a directory part is looked up in the current directory.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path() / "one");
  EXPECT_EQ(ResolveCaseBlind("SED1.VSM"), "sed1.vsm");
  fs::current_path(previous);
}

TEST_F(FileSystem, FindCaseBlindWalksComponentByComponent) {
  fs::create_directories(dir_.path() / "examples");
  WriteBytes(dir_ / "examples/sed1.vsm", "");
  const std::string base = dir_.path().string() + "/";

  EXPECT_EQ(FindCaseBlind(base + "EXAMPLES/SED1.VSM"), base + "examples/sed1.vsm");
  // An exact name always wins; a name nothing matches stays as formed.
  WriteBytes(dir_ / "examples/SED1.VSM", "");
  EXPECT_EQ(FindCaseBlind(base + "EXAMPLES/SED1.VSM"), base + "examples/SED1.VSM");
  EXPECT_EQ(FindCaseBlind(base + "EXAMPLES/NONE.VSM"), base + "examples/NONE.VSM");
}


class FileSafety : public ::testing::Test {
 protected:
  void TearDown() override { testing::FailWritesAfter(-1); }
  ScratchDirectory dir_;
};

// An append is whole or absent: a disk that fills up part-way through cuts the file back
// to its bytes before it, and a last line without its line end gets one first.
TEST_F(FileSafety, AFailedAppendLeavesNoPartOfItAndATornLineIsEndedFirst) {
  const std::string path = dir_ / "records";
  AppendRules rules;
  rules.endTornLine = true;
  for (const long long budget : {0LL, 1LL, 10LL, 100000LL}) {
    SCOPED_TRACE(budget);
    WriteBytes(path, "\"S1\",1\r\n\"S2\",2");  // the second record cut off by a crash
    testing::FailWritesAfter(budget);
    OutputFile out(path, OutputFile::Mode::Append, true, rules);
    out.Write(std::string(200000, 'r'));  // more than one buffer
    out.Write("\r\n");
    if (budget < 200004) {
      EXPECT_THROW(out.Close(true), HystremError);
      EXPECT_EQ(ReadBytes(path), "\"S1\",1\r\n\"S2\",2");
    } else {
      out.Close(true);
    }
  }
  testing::FailWritesAfter(-1);
  OutputFile out(path, OutputFile::Mode::Append, true, rules);
  out.Write("\"S3\",3\r\n");
  out.Close(true);
  EXPECT_EQ(ReadBytes(path), "\"S1\",1\r\n\"S2\",2\r\n\"S3\",3\r\n");
}

// A Ctrl-Z before the last 128 bytes hides what is appended behind it: refused, nothing
// written.
TEST_F(FileSafety, AHiddenCtrlZRefusesTheAppend) {
  const std::string path = dir_ / "records";
  const std::string before = "a\r\n\x1A" + std::string(200, ' ');
  WriteBytes(path, before);
  AppendRules rules;
  rules.refuseHiddenCtrlZ = true;
  EXPECT_TRUE(ThrowsError(
      [&] { OutputFile out(path, OutputFile::Mode::Append, true, rules); },
      ::testing::StartsWith("a Ctrl-Z at byte 4 hides everything written after it")));
  EXPECT_EQ(ReadBytes(path), before);
}

// A second run finds the file locked: it waits, then gives up with a clear message; once
// the lock is free it takes it.
TEST_F(FileSafety, ALockedFileMakesTheSecondRunWaitAndGiveUp) {
  const std::string path = dir_ / "DATA.VSM";
  WriteBytes(path, "x");
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const FileLock held(path, FileLock::Kind::Existing);
    char byte = 'r';
    if (::write(toParent[1], &byte, 1) != 1) ::_exit(1);
    if (::read(toChild[0], &byte, 1) != 1) ::_exit(1);  // held until the parent is done
    ::_exit(0);
  }
  char ready = 0;
  ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
  EXPECT_TRUE(ThrowsError([&] { const FileLock waiting(path, FileLock::Kind::Existing, 1); },
                          ::testing::HasSubstr("in use by another run")))
      << "the lock was taken twice";
  const char done = 'd';
  EXPECT_EQ(::write(toChild[1], &done, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (const int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  const FileLock free(path, FileLock::Kind::Existing, 1);
}

TEST_F(FileSafety, TheReplacementKeepsTheUsersExtendedAttributes) {
  const std::string path = dir_ / "DATA.VSM";
  WriteBytes(path, "old");
  if (::setxattr(path.c_str(), "user.origin", "field trip", 10, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user extended attributes";
  }
  AtomicReplacement replacement(path);
  replacement.Write("new");
  replacement.Commit();
  char value[32] = {};
  ASSERT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 10);
  EXPECT_EQ(std::string(value), "field trip");
}

// A write-protected file is the user's word that it is not to change: a rename would
// replace it where a copy onto it fails, so it is refused before anything is written.
TEST_F(FileSafety, AWriteProtectedFileIsNotReplaced) {
  const std::string path = dir_ / "DATA.VSM";
  WriteBytes(path, "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_THROW(AtomicReplacement{path}, HystremError);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}


// A replacement made for one version of a file goes in only while the name holds that
// version: a file renamed over it, or written in place, meanwhile stays as it was, and
// neither the new content nor the version it replaced is left under another name.
TEST(FileSystemReplacing, AReplacementGoesInOnlyOverTheFileItWasMadeFor) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> meanwhile;
    bool replaced;
    const char* after;
  } kCases[] = {
      {"nothing happened", [](const fs::path&) {}, true, "merged"},
      {"another version renamed over it",
       [](const fs::path& p) {
         WriteBytes(p.string() + ".other", "other version");
         fs::rename(p.string() + ".other", p);
       },
       false, "other version"},
      {"written in place", [](const fs::path& p) { WriteBytes(p, "edited"); }, false, "edited"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory dir;
    const fs::path path = dir / "DATA.VSM";
    WriteBytes(path, "read version");
    const OpenedFile read(path.string());
    {
      AtomicReplacement out(path.string());
      out.Write("merged");
      c.meanwhile(path);
      EXPECT_EQ(out.CommitReplacing(read.stamp()), c.replaced);
    }
    EXPECT_EQ(ReadBytes(path), c.after);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"DATA.VSM"});
  }
}

}  // namespace
}  // namespace hystrem
