// The headless frontends: keys from a script, and a recorder that saves every screen the
// user would have seen, as a PNG picture and as the text grid, before each key wait.

#include "platform/frontend.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/png_image.h"
#include "text/cp437.h"
#include "platform/key_script.h"

namespace hystrem {

namespace {

struct NamedKey {
  const char* name;
  Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"ENTER", Key{false, kKeyEnter}},    {"ESC", Key{false, kKeyEscape}},
    {"SPACE", Key{false, ' '}},          {"COMMA", Key{false, ','}},
    {"UP", Key{true, kKeyUp}},           {"DOWN", Key{true, kKeyDown}},
    {"LEFT", Key{true, kKeyLeft}},       {"RIGHT", Key{true, kKeyRight}},
    {"PGUP", Key{true, kKeyPageUp}},     {"PGDN", Key{true, kKeyPageDown}},
    {"HOME", Key{true, kKeyHome}},       {"END", Key{true, kKeyEnd}},
    {"F1", Key{true, 59}},               {"F2", Key{true, 60}},
    {"F3", Key{true, 61}},               {"F4", Key{true, 62}},
    {"F5", Key{true, 63}},               {"F6", Key{true, 64}},
    {"F7", Key{true, 65}},               {"F8", Key{true, 66}},
    {"F9", Key{true, 67}},               {"F10", Key{true, 68}},
};

// Key names are taken in any case ("Enter", "pgdn"): only one-character tokens keep their
// case, because there the case is the key.
bool SameName(std::string_view token, std::string_view name) {
  if (token.size() != name.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(token[i])) != name[i]) return false;
  }
  return true;
}

Key ParseToken(const std::string& token) {
  if (token.size() == 1) return Key::Character(static_cast<unsigned char>(token[0]));
  for (const NamedKey& named : kNamedKeys) {
    if (SameName(token, named.name)) return named.key;
  }
  throw std::invalid_argument("key script: unknown key \"" + token + "\"");
}

class ScriptFrontend : public Frontend {
 public:
  explicit ScriptFrontend(std::vector<Key> keys) : keys_(std::move(keys)) {}

  Key WaitKey(Console&) override {
    if (next_ == keys_.size()) throw RunInterrupted("key script ended");
    return keys_[next_++];
  }
  bool ShowsPixels() const override { return false; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

std::string FourDigits(long number) {
  char text[24];
  std::snprintf(text, sizeof text, "%04ld", number);
  return text;
}

const char* ModeName(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Selection: return "selection";
    case DisplayMode::Analysis: return "analysis";
    case DisplayMode::Text: break;
  }
  return "text";
}

class RecordingFrontend : public Frontend {
 public:
  RecordingFrontend(std::unique_ptr<Frontend> inner, std::string screensDir, bool printText)
      : inner_(std::move(inner)), screensDir_(std::move(screensDir)), printText_(printText) {}

  Key WaitKey(Console& console) override {
    ++waits_;
    const std::string number = FourDigits(waits_);
    if (!screensDir_.empty()) {
      const std::vector<std::uint8_t>& frame = console.TakeFrame();
      // The two-colour mode's 200 rows were shown on a 4:3 monitor, so each row is
      // written twice (640 x 400).
      const int repeat = console.mode() == DisplayMode::Selection ? 2 : 1;
      WritePngFile(ScreensDir() + "/" + number + ".png",
                   PaletteToRgb(console.mode(), frame, console.widthPx(), repeat),
                   console.widthPx(), console.heightPx() * repeat);
    }
    if (printText_) {
      std::string block = "=== " + number + " " + ModeName(console.mode()) + "\n";
      for (int row = 1; row <= console.textRows(); ++row) {
        block += Cp437ToUtf8(console.TextRow(row));
        block += '\n';
      }
      std::cout << block << std::flush;
      // A screen that was not printed would pass for one shown: the run stops there.
      if (!std::cout) {
        throw HystremError("", 0, "cannot write the screen's text to standard output");
      }
    }
    return inner_->WaitKey(console);
  }

  void Close() override { inner_->Close(); }
  bool ShowsPixels() const override { return !screensDir_.empty() || inner_->ShowsPixels(); }

 private:
  // A missing screens directory is created on the first picture, so that a run can be
  // pointed at a fresh directory.
  const std::string& ScreensDir() {
    if (!dirReady_) {
      std::error_code error;
      std::filesystem::create_directories(screensDir_, error);
      if (error) throw HystremError(screensDir_, 0, error.message());
      dirReady_ = true;
    }
    return screensDir_;
  }

  std::unique_ptr<Frontend> inner_;
  std::string screensDir_;
  bool printText_;
  bool dirReady_ = false;
  long waits_ = 0;
};

}  // namespace

std::vector<Key> ParseKeyScript(const std::string& script) {
  std::vector<Key> keys;
  if (script.empty()) return keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = script.find(',', start);
    keys.push_back(ParseToken(script.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return keys;
}

std::unique_ptr<Frontend> MakeScriptFrontend(const std::string& keys) {
  return std::make_unique<ScriptFrontend>(ParseKeyScript(keys));
}

std::unique_ptr<Frontend> MakeRecordingFrontend(std::unique_ptr<Frontend> inner,
                                                const std::string& screensDir,
                                                bool printText) {
  return std::make_unique<RecordingFrontend>(std::move(inner), screensDir, printText);
}

}  // namespace hystrem
