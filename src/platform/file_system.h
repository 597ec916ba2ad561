#pragma once
// The file operations the program needs: sequential reading, writing (create or empty),
// appending, length, delete, copy, and an atomic replacement. Every failure is a
// HystremError naming the file ("File not found", "Disk full", ...).

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hystrem {

// A Ctrl-Z within this many last bytes of a file ends its text: appending starts there.
inline constexpr long long kCtrlZWindowBytes = 128;

// Bytes InputFile reads at a time, into one buffer it keeps.
inline constexpr std::size_t kInputBufferBytes = std::size_t{1} << 18;

// What tells one state of a file from another: the file itself (device and inode) and its
// size and modification time. A file replaced under its name (a rename over it) or written
// in place has another stamp.
struct FileStamp {
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a name holds now (links followed); empty when there is none.
std::optional<FileStamp> StampOfName(const std::string& path);

// A file opened once for reading. Every reader made from it reads this one file, each at an
// offset of its own (pread), whatever happens to the name meanwhile: a run that reads a
// file in several places at once, or twice, reads one version of it.
class OpenedFile {
 public:
  // Throws HystremError(path, 0, "File not found") when the file cannot be opened, and
  // "Is a directory" or "Not a regular file" (a FIFO, a device) without waiting on it.
  explicit OpenedFile(const std::string& path);
  // A file in memory holding `bytes` (nothing goes to a disk), named `name` in messages.
  OpenedFile(const std::string& name, std::string_view bytes);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  const std::string& path() const { return path_; }
  // Up to `count` bytes from byte `offset` into `to`; fewer only at the end. Safe from
  // several threads at once.
  std::size_t ReadAt(long long offset, char* to, std::size_t count) const;
  // The file's stamp when it was opened, and now (a write in place changes the size or the
  // modification time).
  const FileStamp& stamp() const { return stamp_; }
  FileStamp StampNow() const;

 private:
  std::string path_;
  int fd_ = -1;
  FileStamp stamp_;
};

// The folder a file was found in, held open (the folder, not the file), so that the file
// can be found again after the folder was renamed or moved while a run works on it.
class FileFolder {
 public:
  // Never fails: without a folder to hold, PathNow gives `filePath` as it is.
  explicit FileFolder(const std::string& filePath);
  ~FileFolder();
  FileFolder(const FileFolder&) = delete;
  FileFolder& operator=(const FileFolder&) = delete;

  // `filePath` while a file stands under it; else, when the folder is still somewhere and a
  // file of that name stands in it, that file's path; else `filePath`.
  std::string PathNow() const;

 private:
  std::string filePath_, fileName_;
  int fd_ = -1;
};

// Sequential buffered byte input of a whole file.
class InputFile {
 public:
  // Throws HystremError(path, 0, "File not found") when the file cannot be opened, and
  // "Is a directory" or "Not a regular file" (a FIFO, a device) without waiting on it.
  explicit InputFile(const std::string& path);
  // Reads a file opened before, which must outlive this reader.
  explicit InputFile(const OpenedFile& file);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const OpenedFile& file() const { return *file_; }

  int Get();   // the next byte 0..255, or -1 at the physical end
  int Peek();  // the next byte without taking it, or -1
  const std::string& path() const { return path_; }

  // For readers that scan a run of bytes at once instead of one byte per call: the bytes
  // buffered from the current position (refilled when none are left; empty only at the
  // physical end), and Skip, which takes `count` of them (at most Buffered().size()).
  std::string_view Buffered();
  void Skip(std::size_t count) { position_ += count; }
  // Goes on reading from byte `offset` of the file.
  void SkipTo(long long offset);
  // Bytes taken since the start of the file.
  long long offset() const { return static_cast<long long>(before_ + position_); }

 private:
  bool Fill();
  std::string path_;
  std::unique_ptr<OpenedFile> owned_;  // the file when this reader opened it itself
  const OpenedFile* file_ = nullptr;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t position_ = 0, size_ = 0;
  unsigned long long before_ = 0;  // bytes of the buffers before the current one
};

// How OutputFile appends; see there.
struct AppendRules {
  bool endTornLine = false;
  bool refuseHiddenCtrlZ = false;
};

// Buffered output. A write error (disk full included) is thrown at the latest by Close();
// a file not closed is closed by the destructor without reporting.
class OutputFile {
 public:
  enum class Mode {
    Create,  // create, or empty an existing file
    Append,  // create a missing file; write at the end, or from the first Ctrl-Z within
             // the last kCtrlZWindowBytes
    CreateNew,  // create a file that must not exist yet (mode 0600); an existing name,
                // a link included, is refused
  };
  // Scratch files in a shared directory, and the export file, are opened with noFollow: a
  // symbolic link planted under the name is refused, never followed, and so is anything but
  // a regular file.
  //
  // Appending keeps everything written until Close and writes it in one go at the end of
  // the file (O_APPEND); when that write fails (a full disk) the file is cut back to its
  // length before it, so an append is whole or absent. With `endTornLine`, a file whose last
  // line has no line end (cut off by a crash) gets one first, so what is appended starts a
  // line of its own. With `refuseHiddenCtrlZ`, a Ctrl-Z before the last 128 bytes (which
  // would hide everything appended behind it) refuses the append.
  OutputFile(const std::string& path, Mode mode, bool noFollow = false,
             AppendRules rules = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);
  // Flushes; with sync, also to the disk. Throws on any error seen since opening.
  void Close(bool sync = false);
  const std::string& path() const { return path_; }

 private:
  bool Flush();
  std::string path_;
  int fd_ = -1;
  bool append_ = false;
  long long startLength_ = 0;  // an append's length of the file before it
  std::string buffer_;
  bool failed_ = false;
  int errno_ = 0;
};

// An exclusive advisory lock (flock) on a file, held from construction to destruction, so
// that two runs never read and replace the same file at once. A run that finds the file
// locked says so on standard error once and waits, up to `patienceSeconds`, then fails with
// "in use by another run". The lock is taken on the file the name holds once it is held: a
// file replaced by the other run in the meantime is locked anew.
class FileLock {
 public:
  enum class Kind {
    Existing,  // a file that must exist (symbolic links followed)
    Scratch,   // a private scratch file: created (0600) when missing; see CheckPrivateFile
  };
  FileLock(const std::string& path, Kind kind, int patienceSeconds = 60);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// A scratch file that others could have planted or changed is not trusted: it must be a
// regular file (no link followed), owned by this user, writable by no one else and have a
// single hard link. Throws HystremError(path, 0, "Refused: ...") otherwise; a missing file
// is fine.
void CheckPrivateFile(const std::string& path);

// While one of these lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the registered
// temporary file (see AtomicReplacement), print `message` on standard error and end the
// program with status 128 + the signal's number (130, 143, 129, 131); a signal ignored when
// the guard is made stays ignored. Outside, the signals act as they always do.
class InterruptGuard {
 public:
  explicit InterruptGuard(const std::string& message);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Ignores SIGXFSZ and SIGPIPE for the whole run, so that a write past the file-size limit
// or into a closed pipe fails as a write ("the file-size limit ... was reached", a failed
// standard output) and is reported like a full disk, instead of ending the program.
void IgnoreOutputSignals();

// When an atomic replacement reaches the disk: at its commit (the new content synced, then
// its folder), or Later, at one sync of the folder's file system after a run of many
// (SyncFileSystemOf). Either way a failed write leaves the old file and no temporary.
enum class Durability { Now, Later };

// Writes a new content for an existing file and puts it in place at once: a temporary file
// in the target's own directory, flushed to disk, the original's permission bits, access
// ACL, owner and group (the owner where the running user may set it; otherwise a warning on
// standard error says whose the new content is) and its user extended attributes where the
// file system has them, then a rename over the target (a symbolic link target is followed
// to the real file). Until Commit the original is untouched; without Commit the temporary
// file is removed. A target that is not a regular file, that is write-protected or on a
// read-only file system, or whose folder is not writable, is refused before anything is
// written. Every error names the target as given, never the temporary file.
class AtomicReplacement {
 public:
  explicit AtomicReplacement(const std::string& targetPath);
  ~AtomicReplacement();
  AtomicReplacement(const AtomicReplacement&) = delete;
  AtomicReplacement& operator=(const AtomicReplacement&) = delete;

  void Write(std::string_view bytes);
  // With Durability::Later the new content is flushed but neither it nor the folder is
  // synced to the disk: the caller syncs the folder once (SyncFileSystemOf) after many.
  void Commit(Durability durability = Durability::Now);
  // Commit only while the target is still the file `expected` describes: the new content
  // and the target change places in one step, and change back when what came out is
  // another file (one renamed over the target, or written, meanwhile). False then: the
  // target holds what it held, and the new content is gone.
  bool CommitReplacing(const FileStamp& expected);

 private:
  // Closes the new content (its errors name the caller's file, never the temporary) and
  // plays the test seam's failed rename; the target is untouched when it throws.
  void CloseBeforeCommit(bool sync);
  void SyncDirectory();
  std::string shown_;  // the name the caller gave, which every error names
  std::string target_, temporary_;
  std::unique_ptr<OutputFile> out_;
  bool committed_ = false;
};

// Puts `bytes` in place of the file at `path` in one step, through an AtomicReplacement:
// on any failure an existing file keeps its bytes and nothing partial is left. Throws
// HystremError naming `path`, never the temporary file; a path that is an input of the run
// (ProtectInput) is refused before anything is written.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Durability durability = Durability::Now);

// Syncs to the disk everything written to the file system holding the folder `directory`
// (files and folders, one call for all): what many replacements with Durability::Later
// wrote there is durable once it returns. Throws HystremError naming the folder.
void SyncFileSystemOf(const std::string& directory);

// The files a run reads (its measurement files, the ResultsFile), by real path: no output of
// WriteFileAtomically (a figure, a screen picture, the Day plot) replaces one of them.
// ProtectInput adds one for the rest of the run; CheckNotAnInput throws
// HystremError(path, 0, "Refused: ...") for an output that would be one.
void ProtectInput(const std::string& path);
void CheckNotAnInput(const std::string& path);

// The last component of a path: what follows its last '/' (all of it when there is none).
std::string FileNameOf(const std::string& path);

bool FileExists(const std::string& path);
// Removes the temporary files that a run killed outright (SIGKILL, a crash) left beside
// `target` (your own regular files under the replacement's hidden names). Only for a
// caller that holds the target's FileLock: no other run can be writing one then.
void RemoveStaleTemporaries(const std::string& target);
// Creates an empty file (the bits of any new file) when nothing stands under the name;
// true when it did. Lets a run lock a file that it is about to write for the first time.
bool CreateEmptyFile(const std::string& path);
// True for a regular file or a symbolic link (dangling or not) under the name, which
// DeleteFile removes without touching anything else.
bool IsFileOrLink(const std::string& path);
// The absolute path with links, "." and ".." resolved; for a name that does not exist, the
// name made absolute.
std::string RealPath(const std::string& path);
long long FileLength(const std::string& path);  // throws when the file cannot be read
void DeleteFile(const std::string& path);       // a missing file is no error
void CopyFile(const std::string& from, const std::string& to);

// The file system may tell upper from lower case while names in measurement files and on
// command lines were made on one that did not: when no file has this name and exactly one
// file in its directory matches it ignoring case, that file's path; otherwise `path`.
std::string ResolveCaseBlind(const std::string& path);

// Finds a path as on a case-blind file system, component by component: where a component
// does not exist under its exact name and exactly one entry of its directory matches it
// ignoring case, that entry is used.
std::string FindCaseBlind(const std::string& path);

namespace testing {
// Makes every OutputFile write fail with "Disk full" once this many bytes have been
// written in total from now on; a negative value turns the failure off.
void FailWritesAfter(long long bytes);
// Makes every AtomicReplacement::Commit fail after its data is on the disk, as a rename
// that the file system refuses; false turns the failure off.
void FailReplacementCommits(bool fail);
}  // namespace testing

}  // namespace hystrem
