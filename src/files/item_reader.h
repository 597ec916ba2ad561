#pragma once
// The reader of comma-separated items through which every text file is read: quoted and
// bare text items, numbers (E or D exponents), CR LF or lone CR line ends, Ctrl-Z as the
// end of the readable content, NUL bytes dropped.

#include <string>

#include "platform/file_system.h"

namespace hystrem {

class ItemReader {
 public:
  // Opens the file; throws HystremError(path, 0, "File not found").
  explicit ItemReader(const std::string& path);

  std::string ReadItem();  // the next text item
  float ReadNumber();      // the next numeric item
  std::string SkipLine();  // the rest of the current line, without its line end
  bool atEnd();            // no byte left before the physical end or a Ctrl-Z

  // Line of the file where the next read begins (from 1), for error messages.
  long line() const { return line_; }
  const std::string& path() const { return file_.path(); }

  // True when the last read consumed a line end or reached the end of the readable
  // content, so nothing of its line is left (also before the first read). Lets a caller
  // skip the rest of a line only when something of it is left.
  bool lineEnded() const { return lineEnded_; }

 private:
  int Peek();  // next byte with NULs dropped; -1 at the physical end or a Ctrl-Z
  void Advance() { file_.Get(); }
  void SkipBlanks();
  void ConsumeLineEnd();  // at a CR: takes it and a LF right after it
  [[noreturn]] void ThrowPastEnd() const;

  InputFile file_;
  long line_ = 1;
  bool lineEnded_ = true;
};

}  // namespace hystrem
