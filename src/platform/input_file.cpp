#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

InputFile::InputFile(const std::string& path)
    : path_(path), buffer_(std::make_unique<unsigned char[]>(kBufferSize)) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    throw HystremError(path, 0, errno == ENOENT ? "File not found" : std::strerror(errno));
  }
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool InputFile::Fill() {
  if (position_ < size_) return true;
  before_ += size_;
  size_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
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
