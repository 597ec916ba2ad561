#pragma once
// Where the program shows its console and gets its keys. The window backend and the
// headless key script implement it; the recorder wraps either to save each screen.

#include <memory>
#include <string>

#include "platform/console.h"

namespace hystrem {

// One key press: a character (extended = false, code = its byte), or an extended key
// (extended = true, code = the code that follows the NUL: PgUp 73, PgDn 81, Left 75,
// Right 77, Up 72, Down 80, Home 71, End 79, F1..F10 59..68).
struct Key {
  bool extended = false;
  unsigned char code = 0;

  static Key Character(unsigned char c) { return {false, c}; }
  static Key Extended(unsigned char c) { return {true, c}; }
  bool operator==(const Key&) const = default;
};

inline constexpr unsigned char kKeyEnter = 13;
inline constexpr unsigned char kKeyEscape = 27;
inline constexpr unsigned char kKeyUp = 72, kKeyDown = 80, kKeyLeft = 75, kKeyRight = 77;
inline constexpr unsigned char kKeyPageUp = 73, kKeyPageDown = 81;
inline constexpr unsigned char kKeyHome = 71, kKeyEnd = 79;

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows the console as it stands (its current frame) and waits for the next key. Throws
  // RunInterrupted when no key can come any more (script used up, window closed).
  virtual Key WaitKey(Console& console) = 0;
  // Whether anything ever shows the console's pixels; when not, the run draws only the
  // text grid (see Console's constructor).
  virtual bool ShowsPixels() const { return true; }
  // The display goes back to text mode at the end of the run (the window closes).
  virtual void Close() {}
};

// Keys from a script: comma-separated tokens (see ParseKeyScript). Shows nothing.
std::unique_ptr<Frontend> MakeScriptFrontend(const std::string& keys);

// Wraps a frontend: before each wait, writes the screen as shown to DIR/0001.png, ... (when
// screensDir is not empty) and prints the text block to stdout (when printText).
std::unique_ptr<Frontend> MakeRecordingFrontend(std::unique_ptr<Frontend> inner,
                                                const std::string& screensDir,
                                                bool printText);

}  // namespace hystrem
