// Key scripts, the script frontend and the screen recorder of headless runs.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/frontend.h"
#include "platform/key_script.h"
#include "support/expect_error.h"

namespace hystrem {
namespace {

namespace fs = std::filesystem;

TEST(KeyScript, ParsesCharactersWithTheirCaseAndNamedKeys) {
  struct Case {
    const char* script;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {Key::Character('a')}},
      {"A,g,E", {Key::Character('A'), Key::Character('g'), Key::Character('E')}},
      {"ENTER,ESC,SPACE,COMMA",
       {Key::Character(13), Key::Character(27), Key::Character(' '), Key::Character(',')}},
      {"UP,DOWN,LEFT,RIGHT",
       {Key::Extended(72), Key::Extended(80), Key::Extended(75), Key::Extended(77)}},
      {"PGUP,PGDN,HOME,END",
       {Key::Extended(73), Key::Extended(81), Key::Extended(71), Key::Extended(79)}},
      {"F1,F2,F9,F10", {Key::Extended(59), Key::Extended(60), Key::Extended(67), Key::Extended(68)}},
      {"enter,PgDn,f10", {Key::Character(13), Key::Extended(81), Key::Extended(68)}},
      {" ,.,1", {Key::Character(' '), Key::Character('.'), Key::Character('1')}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeyScript(c.script), c.keys) << c.script;
}

TEST(KeyScript, UnknownTokenIsNamedInTheError) {
  struct Case {
    const char* script;
    const char* token;
  };
  for (const Case c : {Case{"ENTER,ENTRE", "\"ENTRE\""}, Case{"a,,b", "\"\""},
                       Case{"a,", "\"\""}, Case{"ab", "\"ab\""}, Case{"F11", "\"F11\""},
                       Case{"ENTER, C", "\" C\""}}) {
    EXPECT_TRUE(testing::Throws<std::invalid_argument>([&] { ParseKeyScript(c.script); },
                                                       ::testing::HasSubstr(c.token)))
        << c.script;
  }
}

TEST(ScriptFrontend, GivesTheKeysInOrderThenInterruptsTheRun) {
  Console console;
  const auto frontend = MakeScriptFrontend("x,PGUP");
  EXPECT_FALSE(frontend->ShowsPixels());
  EXPECT_EQ(frontend->WaitKey(console), Key::Character('x'));
  EXPECT_EQ(frontend->WaitKey(console), Key::Extended(kKeyPageUp));
  EXPECT_TRUE(testing::Throws<RunInterrupted>([&] { frontend->WaitKey(console); },
                                              "key script ended"));
  EXPECT_THROW(MakeScriptFrontend("x,NOKEY"), std::invalid_argument);
}

// A fresh directory for one test, removed at its end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("hystrem-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Picture {
  int widthPx = 0, heightPx = 0;
  std::vector<unsigned char> rgb;
  std::uint32_t At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * widthPx + x) * 3;
    return static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
};

Picture ReadPng(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.widthPx = static_cast<int>(image.width);
  picture.heightPx = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return picture;
}

// An inner frontend that looks at the frame the way the window does, after the recorder.
class FrameWatcher : public Frontend {
 public:
  Key WaitKey(Console& console) override {
    frames.push_back(console.TakeFrame());
    return Key::Character('k');
  }
  std::vector<std::vector<std::uint8_t>> frames;
};

TEST(RecordingFrontend, SavesEachWaitAsPictureAndTextBlock) {
  ScratchDir dir("recorder");
  const fs::path screens = dir.path() / "screens";  // created by the recorder
  auto watcher = std::make_unique<FrameWatcher>();
  FrameWatcher& inner = *watcher;
  const auto recorder = MakeRecordingFrontend(std::move(watcher), screens.string(), true);

  Console console;
  console.SetMode(DisplayMode::Selection);
  console.Locate(1, 1);
  console.WriteLine("Selecione");
  console.SetPixel(3, 20, 1);   // the flickering cursor: drawn ...
  console.SetPixel(3, 20, 0);   // ... and cleared before the wait
  console.SetPixel(5, 199, 1);  // the last screen row
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(recorder->WaitKey(console), Key::Character('k'));

  console.SetMode(DisplayMode::Analysis);
  console.SetPixel(10, 11, 6);
  console.SetPixel(11, 11, 9);
  console.Locate(30, 3);
  console.Write("K0 \xF1 5");
  EXPECT_EQ(recorder->WaitKey(console), Key::Character('k'));
  const std::string text = ::testing::internal::GetCapturedStdout();

  // The two-colour screen is shown with each row doubled.
  const Picture first = ReadPng(screens / "0001.png");
  ASSERT_EQ(first.widthPx, 640);
  ASSERT_EQ(first.heightPx, 400);
  EXPECT_EQ(first.At(3, 40), 0xFFFFFFu);  // the cursor pixel shows in its frame
  EXPECT_EQ(first.At(3, 41), 0xFFFFFFu);
  EXPECT_EQ(first.At(3, 42), 0x000000u);
  EXPECT_EQ(first.At(4, 40), 0x000000u);
  EXPECT_EQ(first.At(5, 398), 0xFFFFFFu);
  EXPECT_EQ(first.At(5, 399), 0xFFFFFFu);
  const Picture second = ReadPng(screens / "0002.png");
  ASSERT_EQ(second.widthPx, 640);
  ASSERT_EQ(second.heightPx, 480);
  EXPECT_EQ(second.At(10, 11), 0xAA5500u);
  EXPECT_EQ(second.At(11, 11), 0x5555FFu);
  EXPECT_EQ(second.At(12, 11), 0x000000u);

  // The inner frontend, taking the frame after the recorder, sees the same picture.
  ASSERT_EQ(inner.frames.size(), 2u);
  EXPECT_EQ(inner.frames[0][20 * 640 + 3], 1);

  std::string expected = "=== 0001 selection\nSelecione\n" + std::string(24, '\n');
  expected += "=== 0002 analysis\n" + std::string(29, '\n') + "  K0 \u00B1 5\n";
  EXPECT_EQ(text, expected);
}

TEST(RecordingFrontend, TextOnlyRunWritesNoPicturesAndSeesTheScriptEnd) {
  ScratchDir dir("recorder-text");
  fs::create_directories(dir.path());
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  const auto recorder = MakeRecordingFrontend(MakeScriptFrontend("C"), "", true);
  EXPECT_FALSE(recorder->ShowsPixels());
  EXPECT_TRUE(MakeRecordingFrontend(MakeScriptFrontend("C"), "shots", true)->ShowsPixels());
  Console console;
  console.SetMode(DisplayMode::Analysis);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(recorder->WaitKey(console), Key::Character('C'));
  // The screen before the interruption is recorded too: it is what the user last saw.
  EXPECT_THROW(recorder->WaitKey(console), RunInterrupted);
  const std::string text = ::testing::internal::GetCapturedStdout();
  fs::current_path(cwd);
  EXPECT_EQ(text, "=== 0001 analysis\n" + std::string(30, '\n') + "=== 0002 analysis\n" +
                      std::string(30, '\n'));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RecordingFrontend, PictureThatCannotBeWrittenIsAnErrorNamingTheFile) {
  ScratchDir dir("recorder-error");
  fs::create_directories(dir.path() / "0001.png");  // a directory where the picture goes
  const auto recorder =
      MakeRecordingFrontend(MakeScriptFrontend("a"), dir.path().string(), false);
  Console console;
  console.SetMode(DisplayMode::Analysis);
  EXPECT_TRUE(testing::ThrowsError([&] { recorder->WaitKey(console); }, ::testing::_,
                                   (dir.path() / "0001.png").string()));

  // A screens directory that cannot be made (a file stands in its way).
  std::ofstream(dir.path() / "plain") << "x";
  const auto blocked = MakeRecordingFrontend(MakeScriptFrontend("a"),
                                             (dir.path() / "plain" / "screens").string(), false);
  EXPECT_TRUE(testing::ThrowsError([&] { blocked->WaitKey(console); }, ::testing::_,
                                   (dir.path() / "plain" / "screens").string()));
}

}  // namespace
}  // namespace hystrem
