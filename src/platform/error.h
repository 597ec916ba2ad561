#pragma once
// The one error type of the file and platform layers: a failure that ends the program.
// Only main catches it; it restores the display, prints "hystrem: FILE: line L: MESSAGE"
// and exits with status 1.

#include <stdexcept>
#include <string>

namespace hystrem {

class HystremError : public std::runtime_error {
 public:
  // line 0 means the message concerns the file as a whole; an empty file name, no file.
  HystremError(std::string file, long line, const std::string& message)
      : std::runtime_error(Format(file, line, message)),
        file_(std::move(file)), line_(line), message_(message) {}

  const std::string& file() const { return file_; }
  long line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  static std::string Format(const std::string& file, long line, const std::string& message) {
    std::string text;
    if (!file.empty()) text += file + ": ";
    if (line > 0) text += "line " + std::to_string(line) + ": ";
    return text + message;
  }

  std::string file_;
  long line_;
  std::string message_;
};

// The run was interrupted before its end (the key script ran out, the window was closed):
// no write-back; the ResultsFile keeps its records.
class RunInterrupted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace hystrem
