#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

InputFile::InputFile(const std::string& path)
    : path_(path), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kInputBufferBytes)) {
  // O_NONBLOCK: a FIFO under the name must not stop the program before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    throw HystremError(path, 0,
                       error == ENOENT   ? "File not found"
                       : error == EACCES ? "Permission denied"
                                         : std::strerror(error));
  }
  struct stat status {};
  const char* refused = nullptr;
  if (::fstat(fd, &status) != 0) {
    refused = "Device I/O error";
  } else if (S_ISDIR(status.st_mode)) {
    refused = "Is a directory";
  } else if (!S_ISREG(status.st_mode)) {
    refused = "Not a regular file (a FIFO, a device or a socket)";
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (refused == nullptr && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    refused = "Device I/O error";
  }
  if (refused == nullptr) file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    ::close(fd);
    throw HystremError(path, 0, refused != nullptr ? refused : "Device I/O error");
  }
}

void InputFile::SkipTo(long long offset) {
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
    throw HystremError(path_, 0, "Device I/O error");
  }
  before_ = static_cast<unsigned long long>(offset);
  position_ = size_ = 0;
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool InputFile::Fill() {
  if (position_ < size_) return true;
  before_ += size_;
  size_ = std::fread(buffer_.get(), 1, kInputBufferBytes, file_);
  position_ = 0;
  if (size_ == 0 && std::ferror(file_)) throw HystremError(path_, 0, "Device I/O error");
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
