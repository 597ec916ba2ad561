#pragma once
// The reader of comma-separated items through which every text file is read: quoted and
// bare text items, numbers (E or D exponents), line ends CR LF, a lone CR or a lone LF
// (files from DOS, old Macs and Unix alike), Ctrl-Z as the end of the readable content,
// NUL bytes dropped.

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace hystrem {

class ItemReader {
 public:
  // Opens the file; throws HystremError(path, 0, "File not found").
  explicit ItemReader(const std::string& path);
  // Opens the file and reads from byte `startOffset` on, which the caller promises is where
  // a line begins; line() counts from `firstLine` there. offset() still counts from the
  // file's start.
  ItemReader(const std::string& path, long long startOffset, long firstLine = 1);
  // The same over a file opened before, which must outlive the reader.
  explicit ItemReader(const OpenedFile& file, long long startOffset = 0, long firstLine = 1);

  // The next text item. With `keep`, only its first `keep` bytes are kept (the rest is
  // read and dropped, and itemCut() says so): a pass that needs only a line's kind holds no
  // line of any length.
  std::string ReadItem(std::size_t keep = std::string::npos);
  bool itemCut() const { return cut_; }
  float ReadNumber();      // the next numeric item
  // The rest of the current line, without its line end. The text stays valid until the
  // next call of the reader (it lives in the reader, so skipping lines costs no memory).
  const std::string& SkipLine();
  // SkipLine for a caller that does not need the text: a line of any length costs no memory.
  void DiscardLine();
  // SkipLine that hands the text to `sink` in pieces as it is read, so that a copy of a line
  // of any length never holds it whole.
  using Sink = std::function<void(std::string_view)>;
  void CopyLine(const Sink& sink);
  bool atEnd();            // no byte left before the physical end or a Ctrl-Z

  // For a pass that looks for lines of one kind only: when the line ahead begins with
  // three bytes that its first item keeps as they are (no blank, tab, quote, comma or line
  // end among them) and they are not `key` (three upper-case letters) in any case, takes
  // the whole line, as ReadItem and then SkipLine would, and returns true. Otherwise takes
  // nothing and returns false: the caller reads the line item by item.
  bool SkipLineUnlessKey(std::string_view key);

  // For the line scanners (line_scanner.h), which take lines they prove simple in one go:
  // at a line start (lineEnded()), the bytes ahead in the buffer up to the end of the last
  // whole line there, with no NUL or Ctrl-Z among them; empty elsewhere, and when the
  // next line does not end in the buffer (the reader then reads it).
  std::string_view WholeLinesAhead();
  // Takes the first `bytes` of WholeLinesAhead(), whole lines holding `lines` line ends.
  void TakeWholeLines(std::size_t bytes, long lines) {
    file_.Skip(bytes);
    run_.remove_prefix(bytes);
    line_ += lines;
    lineEnded_ = true;
  }

  // Line of the file where the next read begins (from 1), for error messages.
  long line() const { return line_; }
  const std::string& path() const { return file_.path(); }
  // The file read: another reader of it reads the same file, whatever its name holds now.
  const OpenedFile& file() const { return file_.file(); }
  // Bytes taken from the start of the file. At the end of the readable content, where it ended.
  long long offset() const { return file_.offset(); }
  // At the end of the readable content: true when a Ctrl-Z ended it, not the physical end.
  bool atCtrlZ();

  // True when the last read consumed a line end or reached the end of the readable
  // content, so nothing of its line is left (also before the first read). Lets a caller
  // skip the rest of a line only when something of it is left.
  bool lineEnded() const { return lineEnded_; }

 private:
  // The next byte with NULs dropped; -1 at the physical end or a Ctrl-Z. Bytes come from
  // `run_` while it lasts, without a call into the file per byte.
  int Peek() { return run_.empty() ? PeekSlow() : static_cast<unsigned char>(run_.front()); }
  void Advance() {
    if (run_.empty()) {
      file_.Get();
    } else {
      run_.remove_prefix(1);
      file_.Skip(1);
    }
  }
  int PeekSlow();
  // The buffered bytes from the current position up to the next NUL, Ctrl-Z or the
  // buffer's end: a run that needs none of Peek's byte rules.
  std::string_view CleanRun();
  // Appends the bytes up to the first one marked in `stops` (or a NUL, Ctrl-Z or the end)
  // to `out` and takes them; the byte-by-byte rules then go on from there. This is what
  // keeps the reading of large files from costing a call per byte.
  // Returns the number of bytes taken; only as many as the item may keep are appended.
  std::size_t TakeRun(std::string& out, const bool (&stops)[256]);
  void Keep(std::string& out, int byte);  // appends when the item may keep more
  void SkipBlanks();
  void ConsumeLineEnd();  // at a CR: takes it and a LF right after it
  // Takes the comma or line end that ends an item when `byte` is one (or the end of the
  // readable content) and records whether the line ended; false for any other byte.
  bool TakeItemEnd(int byte);
  // Takes the rest of the line and its line end, appending the text to `rest` or handing it
  // to `sink` (when either is given).
  void TakeLine(std::string* rest, const Sink* sink = nullptr);
  [[noreturn]] void ThrowPastEnd() const;

  InputFile file_;
  long long cleanEnd_ = 0;  // file offset up to which the buffer holds no NUL or Ctrl-Z
  long long wholeEnd_ = 0;  // file offset up to which WholeLinesAhead's lines reach
  std::string_view run_;    // the clean bytes ahead, in file_'s buffer; empty: ask file_
  std::string rest_;        // the text SkipLine returns
  long line_ = 1;
  bool lineEnded_ = true;
  // Bytes the item being read may keep, and whether it lost some. A number keeps enough
  // for any message and any number; longer text is no number anyway.
  static constexpr std::size_t kNumberKeep = 4096;
  std::size_t keep_ = std::string::npos;
  bool cut_ = false;
};

}  // namespace hystrem
