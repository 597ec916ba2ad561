#pragma once
// Scratch directories and exact-byte checks for the tests of the files the program writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace hystrem::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Lines each ended by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The bytes one per line, CR and LF and other control bytes spelled out, so a mismatch
// shows where it is.
inline std::string Visible(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      text += "<CR>";
    } else if (c == '\n') {
      text += "<LF>\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      static const char* const kHex = "0123456789ABCDEF";
      text += "<";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
      text += ">";
    } else {
      text += c;
    }
  }
  return text;
}

// Asserts a file's exact bytes.
#define EXPECT_FILE_BYTES(path, expected)                                                  \
  EXPECT_EQ(::hystrem::test::Visible(::hystrem::test::ReadBytes(path)),                    \
            ::hystrem::test::Visible(expected))                                            \
      << "file " << (path)

// A fresh directory under the system's temporary directory, made the current directory
// for the life of the object (the scratch files live in the current directory).
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("hystrem-files-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace hystrem::test
