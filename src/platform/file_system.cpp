// File operations on POSIX: buffered output with the append rule of text files that may end
// in a Ctrl-Z, the atomic replacement of a file's whole content, and the small helpers
// (exists, length, delete, copy, case-blind lookup).
//
// Every failure is a HystremError naming the file. Output errors are remembered when they
// happen and thrown from Write or, at the latest, from Close, so a full disk is never
// mistaken for a finished file. The replacement writes a temporary file beside the target
// and renames it over the target only after the data is on the disk, so a crash at any
// moment leaves either the old bytes or the new ones.

#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace hystrem {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;
constexpr int kCtrlZ = 0x1A;

// Bytes every OutputFile may still write before an injected "Disk full"; negative: no limit.
long long writeBudget = -1;

std::string MessageFor(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case ENOENT:
      return "File not found";
    case EACCES:
    case EPERM:
      return "Permission denied";
    case EISDIR:
      return "Is a directory";
    case EROFS:
      return "Read-only file system";
    case EFBIG:
      return "the file-size limit (ulimit -f) was reached";
    default:
      return std::strerror(error);
  }
}

[[noreturn]] void ThrowErrno(const std::string& path, int error) {
  throw HystremError(path, 0, MessageFor(error));
}

// Writes all of `bytes`, retrying interrupted and partial writes; false with errno set on
// failure. The injected budget fails a write part-way, as a disk filling up does.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    std::size_t chunk = size;
    if (writeBudget >= 0 && static_cast<long long>(chunk) > writeBudget) {
      chunk = static_cast<std::size_t>(writeBudget);
      if (chunk == 0) {
        errno = ENOSPC;
        return false;
      }
    }
    const ssize_t written = ::write(fd, bytes, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (writeBudget >= 0) writeBudget -= written;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The directory part of a path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const char* b) {
  const std::size_t size = std::strlen(b);
  if (a.size() != size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool failCommits = false;

// The start of the hidden name of a temporary file beside `target`: ".", the target's name,
// "."; a random number and ".tmp" follow. The target's name is cut where the whole would
// pass the file system's limit on a name's length.
std::string TemporaryNamePrefix(const std::string& target) {
  long nameMax = ::pathconf(DirectoryOf(target).c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = 255;
  constexpr std::size_t kAround = 1 + 1 + 10 + 4;  // ".", ".", the random part, ".tmp"
  const auto limit = static_cast<std::size_t>(nameMax);
  std::string base = FileNameOf(target);
  if (base.size() + kAround > limit) base.resize(limit > kAround ? limit - kAround : 1);
  return "." + base + ".";
}

// Copies one extended attribute; true when `from` has none or it was copied.
bool CopyAttribute(const std::string& from, const std::string& to, const char* name) {
  const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
  if (length < 0) return errno == ENODATA || errno == ENOTSUP;
  std::vector<char> value(static_cast<std::size_t>(length) + 1);
  const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
  if (read < 0) return errno == ENODATA;
  return ::setxattr(to.c_str(), name, value.data(), static_cast<std::size_t>(read), 0) == 0;
}

// The user's extended attributes (tags, a download's origin) go with the content to the
// file that replaces it; where the file system has none, or refuses them, nothing is lost
// but the attributes.
void CopyUserAttributes(const std::string& from, const std::string& to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  for (std::size_t i = 0; i < static_cast<std::size_t>(got);) {
    const std::string name(names.data() + i);
    i += name.size() + 1;
    if (name.rfind("user.", 0) == 0) CopyAttribute(from, to, name.c_str());
  }
}

// The kernel's name of a file's POSIX access ACL (the extra users and groups it lets in,
// and their mask), read and set as it stands without an ACL library.
constexpr const char* kAccessAcl = "system.posix_acl_access";

std::string UserName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* g = ::getgrgid(gid);
  return g != nullptr ? g->gr_name : std::to_string(gid);
}

}  // namespace

// --- OutputFile ---------------------------------------------------------------------------

OutputFile::OutputFile(const std::string& path, Mode mode, bool noFollow, AppendRules rules)
    : path_(path), append_(mode == Mode::Append) {
  int flags = O_CLOEXEC | O_CREAT;
  mode_t permissions = 0666;  // narrowed by the umask, as any new file
  switch (mode) {
    case Mode::Create:
      flags |= O_WRONLY | O_TRUNC;
      break;
    case Mode::Append:
      flags |= O_RDWR | O_APPEND;  // the Ctrl-Z rule reads the file's last bytes
      break;
    case Mode::CreateNew:
      flags |= O_WRONLY | O_EXCL;
      permissions = 0600;  // private until its owner gives it its final bits
      break;
  }
  // O_NONBLOCK keeps a FIFO planted under a scratch name from blocking the open; anything
  // but a regular file is then refused below.
  if (noFollow) flags |= O_NOFOLLOW | O_NONBLOCK;

  fd_ = ::open(path.c_str(), flags, permissions);
  if (fd_ < 0) {
    const int error = errno;
    if (noFollow && error == ELOOP) {
      throw HystremError(path, 0, "Refused: a symbolic link stands under this name");
    }
    if (error == EEXIST) throw HystremError(path, 0, "File exists");
    if (error == ENOENT) throw HystremError(path, 0, "Path not found");
    ThrowErrno(path, error);
  }
  auto fail = [this](const std::string& message) {
    ::close(fd_);
    fd_ = -1;
    throw HystremError(path_, 0, message);
  };
  struct stat status {};
  if (::fstat(fd_, &status) != 0) fail(MessageFor(errno));
  if (noFollow) {
    if (!S_ISREG(status.st_mode)) fail("Refused: not a regular file");
    const int current = ::fcntl(fd_, F_GETFL);
    if (current < 0 || ::fcntl(fd_, F_SETFL, current & ~O_NONBLOCK) != 0) fail(MessageFor(errno));
  }

  if (mode == Mode::Append && S_ISREG(status.st_mode)) {
    // Some editors close a text file with a Ctrl-Z (often padded after it): writing starts
    // at the first Ctrl-Z within the last 128 bytes, which cuts the file there, so what is
    // appended is not hidden behind an end-of-file mark.
    long long length = static_cast<long long>(status.st_size);
    const long long windowStart = length > kCtrlZWindowBytes ? length - kCtrlZWindowBytes : 0;
    if (rules.refuseHiddenCtrlZ && windowStart > 0) {
      InputFile before(path);
      long long offset = 0;
      for (std::string_view bytes = before.Buffered(); !bytes.empty() && offset < windowStart;
           bytes = before.Buffered()) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<long long>(static_cast<long long>(bytes.size()), windowStart - offset));
        if (const void* z = std::memchr(bytes.data(), kCtrlZ, n)) {
          const long long at = offset + (static_cast<const char*>(z) - bytes.data());
          fail("a Ctrl-Z at byte " + std::to_string(at + 1) +
               " hides everything written after it: nothing was written (remove the Ctrl-Z, "
               "or the line with it, and try again)");
        }
        offset += static_cast<long long>(n);
        before.Skip(n);
      }
    }
    if (length > 0) {
      std::vector<char> tail(static_cast<std::size_t>(length - windowStart));
      ssize_t got;
      do {
        got = ::pread(fd_, tail.data(), tail.size(), static_cast<off_t>(windowStart));
      } while (got < 0 && errno == EINTR);
      if (got < 0) fail(MessageFor(errno));
      for (ssize_t i = 0; i < got; ++i) {
        if (static_cast<unsigned char>(tail[static_cast<std::size_t>(i)]) == kCtrlZ) {
          length = windowStart + i;
          if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) fail(MessageFor(errno));
          break;
        }
      }
      startLength_ = length;
      if (rules.endTornLine && length > 0) {
        char last = 0;
        if (::pread(fd_, &last, 1, static_cast<off_t>(length - 1)) == 1 && last != '\n' &&
            last != '\r') {
          buffer_ = "\r\n";
        }
      }
    }
  }
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  if (!failed_ && !buffer_.empty()) Flush();
  ::close(fd_);
}

bool OutputFile::Flush() {
  const bool ok = WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (!ok) {
    failed_ = true;
    errno_ = errno;
    // An append that did not go through whole leaves nothing of itself behind.
    if (append_ && ::ftruncate(fd_, static_cast<off_t>(startLength_)) != 0) {
      // Nothing more can be done; the error reported is the write's.
    }
  }
  return ok;
}

void OutputFile::Write(std::string_view bytes) {
  if (failed_) throw HystremError(path_, 0, MessageFor(errno_));
  if (!append_ && buffer_.empty() && bytes.size() >= kFlushSize) {
    // A large block goes out as it is, without a copy through the buffer.
    if (!WriteAll(fd_, bytes.data(), bytes.size())) {
      failed_ = true;
      errno_ = errno;
      throw HystremError(path_, 0, MessageFor(errno_));
    }
    return;
  }
  buffer_.append(bytes);
  if (append_ || buffer_.size() < kFlushSize) return;
  if (!Flush()) throw HystremError(path_, 0, MessageFor(errno_));
}

void OutputFile::Close(bool sync) {
  if (fd_ < 0) {
    if (failed_) throw HystremError(path_, 0, MessageFor(errno_));
    return;
  }
  if (!failed_ && !buffer_.empty()) Flush();
  buffer_.clear();
  if (!failed_ && sync && ::fsync(fd_) != 0) {
    failed_ = true;
    errno_ = errno;
  }
  // Some file systems report a failed delayed write only here.
  if (::close(fd_) != 0 && !failed_ && errno != EINTR) {
    failed_ = true;
    errno_ = errno;
  }
  fd_ = -1;
  if (failed_) throw HystremError(path_, 0, MessageFor(errno_));
}

// --- FileLock, private files, interrupts ----------------------------------------------------

FileLock::FileLock(const std::string& path, Kind kind, int patienceSeconds) {
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    if (kind == Kind::Scratch) {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
      if (fd_ < 0 && errno == ELOOP) {
        throw HystremError(path, 0, "Refused: a symbolic link stands under this name");
      }
    } else {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd_ < 0) ThrowErrno(path, errno);
    if (kind == Kind::Scratch) {
      try {
        CheckPrivateFile(path);
      } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
      }
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // The other run may have renamed a new file over the name, or deleted it, while this
      // one waited: the lock must be on the file the name holds now.
      struct stat held {}, named {};
      if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        return;
      }
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system without locks: nothing to coordinate with.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return;
      const int error = errno;
      ::close(fd_);
      ThrowErrno(path, error);
    } else {
      if (!told) {
        std::cerr << "hystrem: " << path << ": waiting for another run that uses this file\n";
        told = true;
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(patienceSeconds)) {
        ::close(fd_);
        fd_ = -1;
        throw HystremError(path, 0,
                           "in use by another run for " + std::to_string(patienceSeconds) +
                               " s: gave up waiting; nothing was changed");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

namespace {

// A group of the user's own name with no other member (a user private group, which many
// systems give every user, with a umask that lets the group write): its write bit lets
// no one else in.
bool IsPrivateGroup(gid_t gid) {
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr) return false;
  const std::string userName = user->pw_name;
  const group* g = ::getgrgid(gid);
  if (g == nullptr || userName != g->gr_name) return false;
  for (char** member = g->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (userName != *member) return false;
  }
  return true;
}

}  // namespace

void CheckPrivateFile(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    ThrowErrno(path, errno);
  }
  const char* why = nullptr;
  if (S_ISLNK(status.st_mode)) {
    why = "a symbolic link stands under this name";
  } else if (!S_ISREG(status.st_mode)) {
    why = "not a regular file";
  } else if (status.st_uid != ::geteuid()) {
    why = "the file belongs to another user";
  } else if ((status.st_mode & S_IWOTH) != 0 ||
             ((status.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(status.st_gid))) {
    why = "others can write to the file";
  } else if (status.st_nlink > 1) {
    why = "the file has more than one hard link";
  }
  if (why != nullptr) {
    throw HystremError(path, 0,
                       std::string("Refused: ") + why +
                           "; it is not read, written or deleted (move it away if it is yours)");
  }
}

namespace {

// What the signal handler needs, set up in advance: it may only call async-signal-safe
// functions, so the texts are kept as plain character arrays.
char interruptMessage[1024];
char temporaryToRemove[PATH_MAX + 1];
int guardDepth = 0;  // guards alive; only the main thread changes it

// The signals that end a run from outside: Ctrl-C, kill, a closed terminal or dropped
// connection, Ctrl-\\. One that was ignored when the guard was set up (a background job's
// SIGINT, nohup's SIGHUP) stays ignored.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(kInterrupts)];

extern "C" void OnInterrupt(int signal) {
  if (temporaryToRemove[0] != '\0') ::unlink(temporaryToRemove);
  const char* text = interruptMessage;
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  if (::write(STDERR_FILENO, text, length) < 0) {
    // Nothing else can be done from here.
  }
  ::_exit(128 + signal);
}

void RegisterTemporary(const std::string& path) {
  if (path.size() < sizeof temporaryToRemove) {
    std::memcpy(temporaryToRemove, path.c_str(), path.size() + 1);
  }
}

void ForgetTemporary() { temporaryToRemove[0] = '\0'; }

void AddInterrupts(sigset_t& set) {
  sigemptyset(&set);
  for (const int signal : kInterrupts) sigaddset(&set, signal);
}

}  // namespace

InterruptGuard::InterruptGuard(const std::string& message) {
  const std::string text = "\nhystrem: interrupted; " + message + "\n";
  const std::size_t n = std::min(text.size(), sizeof interruptMessage - 1);
  std::memcpy(interruptMessage, text.data(), n);
  interruptMessage[n] = '\0';
  if (guardDepth++ > 0) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  AddInterrupts(action.sa_mask);  // one handler at a time
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
    ::sigaction(kInterrupts[i], nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler != SIG_IGN) ::sigaction(kInterrupts[i], &action, nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  if (--guardDepth > 0) return;
  for (std::size_t i = 0; i < std::size(kInterrupts); ++i) {
    ::sigaction(kInterrupts[i], &previousActions[i], nullptr);
  }
}

void IgnoreOutputSignals() {
  // A write past `ulimit -f` then fails with EFBIG and a closed pipe with EPIPE, like any
  // other failed write: the cut-back, the clean-up and the message that names what was
  // saved all run, instead of the kernel ending the program mid-write.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

// --- AtomicReplacement --------------------------------------------------------------------

namespace {

// Why no new file can be made beside a file to replace, said of the user's file and its
// folder: the hidden temporary is the program's own business.
[[noreturn]] void ThrowCannotWriteBeside(const std::string& shown, const std::string& directory,
                                         int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      throw HystremError(shown, 0,
                         "Permission denied: the folder " + directory +
                             " is not writable; the new content is written beside the file "
                             "and renamed over it, so the folder must be writable too");
    case EROFS:
      throw HystremError(shown, 0, "Read-only file system: the file cannot be changed there");
    default:
      ThrowErrno(shown, error);
  }
}

}  // namespace

AtomicReplacement::AtomicReplacement(const std::string& targetPath) : shown_(targetPath) {
  // A measurement file reached through a symbolic link is replaced where it really lies,
  // so the link keeps pointing at it.
  target_ = targetPath;
  struct stat linkStatus {};
  if (::lstat(targetPath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
    char* real = ::realpath(targetPath.c_str(), nullptr);
    if (real == nullptr) ThrowErrno(targetPath, errno);
    target_ = real;
    std::free(real);
  }

  struct stat status {};
  const bool exists = ::stat(target_.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) ThrowErrno(targetPath, errno);
  if (exists && S_ISDIR(status.st_mode)) throw HystremError(targetPath, 0, "Is a directory");
  if (exists && !S_ISREG(status.st_mode)) throw HystremError(targetPath, 0, "Not a regular file");
  const std::string directory = DirectoryOf(target_);
  if (exists) {
    const bool writable = ::access(target_.c_str(), W_OK) == 0;
    if (!writable && errno == EROFS) ThrowCannotWriteBeside(targetPath, directory, EROFS);
    // A rename would replace a write-protected file where a copy onto it would fail: the
    // protection is the user's word that the file is not to change.
    if ((status.st_mode & 0222) == 0 || !writable) {
      throw HystremError(targetPath, 0, "Refused: the file is write-protected");
    }
  }

  // A hidden name beside the target, unique by a random part; the exclusive creation
  // refuses any name that exists, links included.
  const std::string prefix =
      (directory == "/" ? "/" : directory + "/") + TemporaryNamePrefix(target_);
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = prefix + std::to_string(random()) + ".tmp";
    struct stat ignored {};
    if (::lstat(candidate.c_str(), &ignored) == 0 && attempt < 100) continue;
    // An interrupt between the creation and the registration would leave the file behind:
    // it waits until the handler knows the name.
    sigset_t interrupts, previous;
    AddInterrupts(interrupts);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    try {
      out_ = std::make_unique<OutputFile>(candidate, OutputFile::Mode::CreateNew, true);
    } catch (const HystremError& e) {
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      for (const int error : {EACCES, EROFS}) {
        if (e.message() == MessageFor(error)) ThrowCannotWriteBeside(targetPath, directory, error);
      }
      throw HystremError(targetPath, 0, e.message());
    } catch (...) {
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      throw;
    }
    temporary_ = candidate;
    RegisterTemporary(temporary_);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    break;
  }
  const auto fail = [&](int error) {
    out_.reset();
    ::unlink(temporary_.c_str());
    ThrowErrno(targetPath, error);
  };
  // The new content keeps, in this order, the user attributes, the owner and group where
  // the running user may set them (a change of owner clears the set-id bits), the
  // permission bits, and the access ACL (setting the bits would narrow its mask to the
  // group's bits); a file that did not exist gets the bits of any new file.
  mode_t permissions = status.st_mode & 07777;
  if (exists) {
    CopyUserAttributes(target_, temporary_);
    if (::lchown(temporary_.c_str(), status.st_uid, status.st_gid) != 0) {
      // Only the administrator may give a file away; a group of one's own is kept.
      if (::lchown(temporary_.c_str(), static_cast<uid_t>(-1), status.st_gid) != 0) {
        // The group of any new file in this folder, then.
      }
      struct stat made {};
      if (::lstat(temporary_.c_str(), &made) != 0) fail(errno);
      if (made.st_uid != status.st_uid || made.st_gid != status.st_gid) {
        std::cerr << "hystrem: " << targetPath << ": warning: the file belongs to "
                  << UserName(status.st_uid) << ":" << GroupName(status.st_gid)
                  << "; its new content will belong to " << UserName(made.st_uid) << ":"
                  << GroupName(made.st_gid)
                  << " (only the administrator can give a file to another user, or to a "
                     "group one is not in); its permissions are kept\n";
      }
    }
  } else {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    permissions = 0666 & ~mask;
  }
  if (::chmod(temporary_.c_str(), permissions) != 0) fail(errno);
  if (exists && !CopyAttribute(target_, temporary_, kAccessAcl)) {
    std::cerr << "hystrem: " << targetPath
              << ": warning: the file's ACL (" << MessageFor(errno)
              << ") cannot be kept; its new content has the permission bits alone\n";
  }
}

AtomicReplacement::~AtomicReplacement() {
  // Forgotten only once removed, so that an interrupt in between still removes it.
  if (!committed_) {
    out_.reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  ForgetTemporary();
}

void AtomicReplacement::Write(std::string_view bytes) {
  try {
    out_->Write(bytes);
  } catch (const HystremError& e) {
    throw HystremError(shown_, 0, e.message());  // never the temporary's name
  }
}

void AtomicReplacement::CloseBeforeCommit(bool sync) {
  try {
    out_->Close(sync);  // throws when anything failed: the target is untouched
  } catch (const HystremError& e) {
    throw HystremError(shown_, 0, e.message());
  }
  if (failCommits) {
    throw HystremError(target_, 0, "Cannot replace the file: " + MessageFor(EBUSY));
  }
}

void AtomicReplacement::Commit(Durability durability) {
  CloseBeforeCommit(durability == Durability::Now);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw HystremError(target_, 0, "Cannot replace the file: " + MessageFor(errno));
  }
  committed_ = true;
  ForgetTemporary();
  if (durability == Durability::Now) SyncDirectory();
}

bool AtomicReplacement::CommitReplacing(const FileStamp& expected) {
  CloseBeforeCommit(true);
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) !=
      0) {
    // A file system without the exchange: the check comes just before a plain rename.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      throw HystremError(target_, 0, "Cannot replace the file: " + MessageFor(errno));
    }
    if (StampOfName(target_) != expected) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      throw HystremError(target_, 0, "Cannot replace the file: " + MessageFor(errno));
    }
    committed_ = true;
    ForgetTemporary();
    SyncDirectory();
    return true;
  }
  // What came out of the target's place now stands under the temporary's name.
  if (StampOfName(temporary_) != expected) {
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                    RENAME_EXCHANGE) != 0) {
      throw HystremError(target_, 0, "Cannot replace the file: " + MessageFor(errno));
    }
    return false;  // the destructor removes the new content
  }
  committed_ = true;
  ForgetTemporary();
  ::unlink(temporary_.c_str());  // the old content
  SyncDirectory();
  return true;
}

void AtomicReplacement::SyncDirectory() {
  // The rename lives in the directory; flush it too, so the new content is what a crash
  // leaves behind. File systems that cannot sync a directory say so with EINVAL.
  const int directory = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    const bool synced = ::fsync(directory) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    ::close(directory);
    if (!synced) ThrowErrno(DirectoryOf(target_), error);
  }
}

// --- Helpers ------------------------------------------------------------------------------

namespace {
// Only the main thread adds to it, before any thread that writes outputs starts.
std::set<std::string>& ProtectedInputs() {
  static std::set<std::string> inputs;
  return inputs;
}
}  // namespace

void ProtectInput(const std::string& path) { ProtectedInputs().insert(RealPath(path)); }

void CheckNotAnInput(const std::string& path) {
  if (ProtectedInputs().count(RealPath(path)) > 0) {
    throw HystremError(path, 0,
                       "Refused: this run reads this file (a measurement file or the saved "
                       "results); an output never replaces it: nothing was written");
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Durability durability) {
  CheckNotAnInput(path);
  try {
    AtomicReplacement out(path);
    out.Write(bytes);
    out.Commit(durability);
  } catch (const HystremError& e) {
    // The replacement's own errors may name its temporary file; the user asked for `path`.
    if (e.file() == path) throw;
    throw HystremError(path, 0, e.message());
  }
}

void SyncFileSystemOf(const std::string& directory) {
  const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) ThrowErrno(directory, errno);
  const bool synced = ::syncfs(folder) == 0;
  const int error = errno;
  ::close(folder);
  if (!synced) ThrowErrno(directory, error);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

void RemoveStaleTemporaries(const std::string& targetPath) {
  const std::string target = RealPath(targetPath);
  const std::string directory = DirectoryOf(target);
  const std::string prefix = TemporaryNamePrefix(target);
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string path = (directory == "/" ? "/" : directory + "/") + name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid()) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(entries);
}

bool CreateEmptyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    ThrowErrno(path, errno);
  }
  ::close(fd);
  return true;
}

bool IsFileOrLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 &&
         (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

std::string RealPath(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(PATH_MAX + 1);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  return std::string(cwd.data()) + "/" + path;
}

long long FileLength(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) ThrowErrno(path, errno);
  return static_cast<long long>(status.st_size);
}

void DeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(path, errno);
}

void CopyFile(const std::string& from, const std::string& to) {
  InputFile in(from);
  OutputFile out(to, OutputFile::Mode::Create);
  std::string chunk;
  for (int byte = in.Get(); byte >= 0; byte = in.Get()) {
    chunk += static_cast<char>(byte);
    if (chunk.size() >= kFlushSize) {
      out.Write(chunk);
      chunk.clear();
    }
  }
  out.Write(chunk);
  out.Close();
}

std::string ResolveCaseBlind(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::lstat(path.c_str(), &status) == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return path;
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  DIR* directory = ::opendir(prefix.empty() ? "." : prefix.c_str());
  if (directory == nullptr) return path;
  std::string match;
  int matches = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (EqualIgnoringAsciiCase(base, entry->d_name)) {
      ++matches;
      match = entry->d_name;
    }
  }
  ::closedir(directory);
  // Two names that differ only in case cannot be told apart by a name from a system that
  // ignored case: keep the name as given, so opening it fails with a clear message.
  return matches == 1 ? prefix + match : path;
}

std::string FindCaseBlind(const std::string& path) {
  if (path.empty()) return path;
  // Walk the components; each prefix found is the directory of the next component.
  std::string found;
  std::size_t start = 0;
  if (path[0] == '/') {
    found = "/";
    start = 1;
  }
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      std::string candidate = found + component;
      if (component != "." && component != "..") candidate = ResolveCaseBlind(candidate);
      found = candidate;
    }
    if (end == path.size()) break;
    if (!found.empty() && found.back() != '/') found += '/';
    start = end + 1;
  }
  return found;
}

namespace testing {
void FailWritesAfter(long long bytes) { writeBudget = bytes; }
void FailReplacementCommits(bool fail) { failCommits = fail; }
}  // namespace testing

}  // namespace hystrem
