#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {

FileStamp StampOf(const struct stat& status) {
  FileStamp stamp;
  stamp.device = static_cast<unsigned long long>(status.st_dev);
  stamp.inode = static_cast<unsigned long long>(status.st_ino);
  stamp.size = static_cast<long long>(status.st_size);
  stamp.modifiedSeconds = static_cast<long long>(status.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<long long>(status.st_mtim.tv_nsec);
  return stamp;
}

}  // namespace

std::optional<FileStamp> StampOfName(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return StampOf(status);
}

OpenedFile::OpenedFile(const std::string& path) : path_(path) {
  // O_NONBLOCK: a FIFO under the name must not stop the program before it is refused.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    const int error = errno;
    throw HystremError(path, 0,
                       error == ENOENT   ? "File not found"
                       : error == EACCES ? "Permission denied"
                                         : std::strerror(error));
  }
  struct stat status {};
  const char* refused = nullptr;
  if (::fstat(fd_, &status) != 0) {
    refused = "Device I/O error";
  } else if (S_ISDIR(status.st_mode)) {
    refused = "Is a directory";
  } else if (!S_ISREG(status.st_mode)) {
    refused = "Not a regular file (a FIFO, a device or a socket)";
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (refused == nullptr && (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    refused = "Device I/O error";
  }
  if (refused != nullptr) {
    ::close(fd_);
    throw HystremError(path, 0, refused);
  }
  stamp_ = StampOf(status);
}

OpenedFile::OpenedFile(const std::string& name, std::string_view bytes) : path_(name) {
  fd_ = ::memfd_create("hystrem-import", MFD_CLOEXEC);
  if (fd_ < 0) throw HystremError(name, 0, std::strerror(errno));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd_);
      throw HystremError(name, 0, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  stamp_ = StampNow();
}

OpenedFile::~OpenedFile() { ::close(fd_); }

std::size_t OpenedFile::ReadAt(long long offset, char* to, std::size_t count) const {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, to + got, count - got, static_cast<off_t>(offset) +
                                                              static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HystremError(path_, 0, "Device I/O error");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

FileStamp OpenedFile::StampNow() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) throw HystremError(path_, 0, "Device I/O error");
  return StampOf(status);
}

FileFolder::FileFolder(const std::string& filePath)
    : filePath_(filePath), fileName_(FileNameOf(filePath)) {
  const std::size_t slash = filePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0              ? "/"
                                                       : filePath.substr(0, slash);
  fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FileFolder::~FileFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FileFolder::PathNow() const {
  if (fd_ < 0 || FileExists(filePath_)) return filePath_;
  // The system keeps the path of every open descriptor up to date through renames.
  char folder[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  const ssize_t length = ::readlink(link.c_str(), folder, PATH_MAX);
  if (length <= 0 || folder[0] != '/') return filePath_;
  const std::string moved =
      std::string(folder, static_cast<std::size_t>(length)) + "/" + fileName_;
  return FileExists(moved) ? moved : filePath_;
}

InputFile::InputFile(const std::string& path)
    : path_(path),
      owned_(std::make_unique<OpenedFile>(path)),
      file_(owned_.get()),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(kInputBufferBytes)) {}

InputFile::InputFile(const OpenedFile& file)
    : path_(file.path()),
      file_(&file),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(kInputBufferBytes)) {}

void InputFile::SkipTo(long long offset) {
  if (offset < 0) throw HystremError(path_, 0, "Device I/O error");
  before_ = static_cast<unsigned long long>(offset);
  position_ = size_ = 0;
}

InputFile::~InputFile() = default;

bool InputFile::Fill() {
  if (position_ < size_) return true;
  before_ += size_;
  size_ = file_->ReadAt(static_cast<long long>(before_), reinterpret_cast<char*>(buffer_.get()),
                        kInputBufferBytes);
  position_ = 0;
  return size_ > 0;
}

int InputFile::Get() {
  if (!Fill()) return -1;
  return buffer_[position_++];
}

int InputFile::Peek() {
  if (!Fill()) return -1;
  return buffer_[position_];
}

std::string_view InputFile::Buffered() {
  if (!Fill()) return {};
  return {reinterpret_cast<const char*>(buffer_.get() + position_), size_ - position_};
}

}  // namespace hystrem
