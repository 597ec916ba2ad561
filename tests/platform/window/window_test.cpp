// The window backend on a real (virtual) X display: the test starts its own Xvfb, opens
// the window frontend on it, types keys from outside the process with xdotool, and reads
// the window's pixels back from the X server. The window frontend runs on the test's main
// thread; a driver thread with its own X connection watches the screen and sends input.
// Skipped when Xvfb or xdotool is not installed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/sdl/sdl_frontend.h"
#include "support/expect_error.h"
#include "support/virtual_display.h"

// Last: Xlib defines macros (None, Bool, Status) that would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// The desktop bus library keeps one connection buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace hystrem {
namespace {

using namespace testing;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs a program to its end; true when it exited with status 0.
bool RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The driver's own view of the X server: finds the window by its title, reads its
// pixels from the screen, resizes and closes it as a user would.
class XClient {
 public:
  explicit XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  Window Find(const std::string& title, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (const Window w = Search(DefaultRootWindow(display_), title); w != 0) return w;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  struct Shot {
    int widthPx = 0, heightPx = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const {
      if (x < 0 || y < 0 || x >= widthPx || y >= heightPx) return 0xDEADBEEF;
      return rgb[static_cast<std::size_t>(y) * widthPx + x];
    }
  };

  // The window's area as the screen shows it. Read from the root window, which is always
  // viewable, so that a window being resized cannot make the request fail.
  Shot Screenshot(Window window) {
    Shot shot;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return shot;
    int x = 0, y = 0;
    Window child;
    const Window root = DefaultRootWindow(display_);
    XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child);
    const int screenW = DisplayWidth(display_, DefaultScreen(display_));
    const int screenH = DisplayHeight(display_, DefaultScreen(display_));
    if (x < 0 || y < 0 || attributes.width <= 0 || attributes.height <= 0 ||
        x + attributes.width > screenW || y + attributes.height > screenH) {
      return shot;
    }
    XImage* image = XGetImage(display_, root, x, y, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.widthPx = attributes.width, shot.heightPx = attributes.height;
    for (int row = 0; row < shot.heightPx; ++row) {
      for (int column = 0; column < shot.widthPx; ++column) {
        shot.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // Takes screenshots until `good` accepts one or the time is up; the last one is kept.
  bool WaitForPicture(Window window, const std::function<bool(const Shot&)>& good, Shot& last) {
    const auto deadline = Clock::now() + 10s;
    do {
      last = Screenshot(window);
      if (good(last)) return true;
      std::this_thread::sleep_for(30ms);
    } while (Clock::now() < deadline);
    return false;
  }

  void Resize(Window window, unsigned widthPx, unsigned heightPx) {
    XResizeWindow(display_, window, widthPx, heightPx);
    XFlush(display_);
  }

  // What the close button of a window manager sends.
  void RequestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  // Only a shown window counts: one made and replaced before it was shown is gone.
  Window Search(Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
      const bool match = title == name;
      XFree(name);
      XWindowAttributes attributes;
      if (match && XGetWindowAttributes(display_, window, &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        return window;
      }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) found = Search(children[i], title);
      if (children != nullptr) XFree(children);
    }
    return found;
  }

  Display* display_;
};

class WindowFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed: no X display to test on";
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed: no way to type keys";
    XInitThreads();  // the driver thread has its own X connection
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    const char* old = std::getenv("DISPLAY");
    oldDisplay_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // Drawn without OpenGL: a virtual display has no graphics hardware, and the software
    // GL driver brings dozens of threads and one-time allocations the leak checker cannot
    // name. The frontend's own code is the same with every renderer.
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }
  void TearDown() override {
    if (oldDisplay_) ::setenv("DISPLAY", oldDisplay_->c_str(), 1);
    else ::unsetenv("DISPLAY");
    display_.reset();
  }

  std::unique_ptr<VirtualDisplay> display_;
  std::optional<std::string> oldDisplay_;
};

double ThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A failed picture in a few words: its size and where its coloured areas are.
std::string Describe(const XClient::Shot& shot) {
  std::string text = std::to_string(shot.widthPx) + " x " + std::to_string(shot.heightPx);
  std::uint32_t previous = 0xFFFFFFFF;
  for (int y = 0; y < shot.heightPx; y += 4) {
    for (int x = 0; x < shot.widthPx; x += 4) {
      const std::uint32_t c = shot.At(x, y);
      if (c != previous && c != 0) {
        char item[48];
        std::snprintf(item, sizeof item, "; %06X from (%d, %d)", c, x, y);
        if (text.size() < 600) text += item;
      }
      previous = c;
    }
  }
  return text;
}

constexpr std::uint32_t kRed = 0xFF5555, kGreen = 0x55FF55, kBrown = 0xAA5500;
constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

TEST_F(WindowFrontendTest, ShowsFramesGivesTypedKeysAndReportsTheClose) {
  const std::string title = "SAMPLE.VSM";
  std::unique_ptr<Frontend> frontend = MakeWindowFrontend(title, 1);
  Console console;
  console.SetMode(DisplayMode::Analysis);
  console.FilledRectangle(0, 0, 19, 19, 12);
  console.FilledRectangle(620, 460, 639, 479, 10);
  console.FilledRectangle(300, 200, 319, 219, 6);

  // What the driver saw, checked on the main thread once it is done.
  bool windowFound = false, analysisShown = false, letterboxShown = false,
       selectionShown = false, keysSent = false;
  XClient::Shot analysisShot, letterboxShot, selectionShot;

  std::thread driver([&] {
    XClient x(display_->name());
    if (!x.ok()) return;
    const Window window = x.Find(title, 10s);
    windowFound = window != 0;
    if (!windowFound) return;
    analysisShown = x.WaitForPicture(window, [](const XClient::Shot& s) {
      return s.widthPx == 640 && s.heightPx == 480 && s.At(5, 5) == kRed &&
             s.At(19, 19) == kRed && s.At(20, 20) == kBlack && s.At(310, 210) == kBrown &&
             s.At(639, 479) == kGreen && s.At(100, 100) == kBlack;
    }, analysisShot);
    keysSent = RunProgram({"xdotool", "windowfocus", std::to_string(window), "key", "--delay", "20",
                    "a", "shift+b", "Return", "Escape", "BackSpace", "Tab", "Up", "Down",
                    "Left", "Right", "Prior", "Next", "Home", "End", "F1", "F10", "KP_Enter",
                    "eacute"});
    // Resized, the window keeps the 4:3 picture between black bars and shows it again.
    x.Resize(window, 1280, 720);
    letterboxShown = x.WaitForPicture(window, [](const XClient::Shot& s) {
      return s.widthPx == 1280 && s.heightPx == 720 && s.At(80, 360) == kBlack &&
             s.At(1200, 360) == kBlack && s.At(165, 5) == kRed && s.At(188, 28) == kRed &&
             s.At(192, 32) == kBlack && s.At(1115, 715) == kGreen;
    }, letterboxShot);
    std::this_thread::sleep_for(1s);  // the main thread waits meanwhile, idle
    keysSent = RunProgram({"xdotool", "windowfocus", std::to_string(window), "key", "q"}) && keysSent;
    // The two-colour mode keeps the size the user gave the window: its 640 x 400 picture
    // (each row shown twice) scaled by 1.8 into 1152 x 720 between black bars.
    selectionShown = x.WaitForPicture(window, [](const XClient::Shot& s) {
      return s.widthPx == 1280 && s.heightPx == 720 && s.At(100, 0) == kWhite &&
             s.At(100, 3) == kWhite && s.At(100, 5) == kBlack && s.At(100, 719) == kWhite &&
             s.At(100, 714) == kBlack && s.At(30, 0) == kBlack && s.At(1250, 719) == kBlack;
    }, selectionShot);
    x.RequestClose(window);
  });

  std::vector<Key> keys;
  std::string interruption;
  double waitCpuSeconds = 0;
  try {
    for (int i = 0; i < 18; ++i) keys.push_back(frontend->WaitKey(console));
    // After the resize, nothing new drawn; a wait of a second must not keep the
    // processor busy.
    const double before = ThreadCpuSeconds();
    keys.push_back(frontend->WaitKey(console));
    waitCpuSeconds = ThreadCpuSeconds() - before;
    console.SetMode(DisplayMode::Selection);
    console.FilledRectangle(0, 0, 639, 0, 1);
    console.FilledRectangle(0, 199, 639, 199, 1);
    frontend->WaitKey(console);  // ends with the close request
    ADD_FAILURE() << "the close request did not interrupt the wait";
  } catch (const RunInterrupted& e) {
    interruption = e.what();
  }
  driver.join();
  frontend->Close();

  ASSERT_TRUE(windowFound) << "no window titled " << title;
  EXPECT_TRUE(analysisShown) << "analysis frame not seen in the window: "
                             << Describe(analysisShot);
  EXPECT_TRUE(letterboxShown) << "resized window does not keep the picture's aspect: "
                              << Describe(letterboxShot);
  EXPECT_TRUE(selectionShown) << "selection frame not seen in the user's window size: "
                              << Describe(selectionShot);
  EXPECT_TRUE(keysSent) << "xdotool failed";
  const std::vector<Key> expected = {
      Key::Character('a'),         Key::Character('B'),          Key::Character(13),
      Key::Character(27),          Key::Character(8),            Key::Character(9),
      Key::Extended(kKeyUp),       Key::Extended(kKeyDown),      Key::Extended(kKeyLeft),
      Key::Extended(kKeyRight),    Key::Extended(kKeyPageUp),    Key::Extended(kKeyPageDown),
      Key::Extended(kKeyHome),     Key::Extended(kKeyEnd),       Key::Extended(59),
      Key::Extended(68),           Key::Character(13),           Key::Character(0x82),
      Key::Character('q')};
  ASSERT_EQ(keys.size(), expected.size()) << "interrupted: " << interruption;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i], expected[i]) << "key " << i << ": extended " << keys[i].extended
                                    << " code " << int{keys[i].code};
  }
  EXPECT_EQ(interruption, "window closed");
  EXPECT_LT(waitCpuSeconds, 0.3) << "the key wait is busy";
  // A closed window gives no more keys.
  EXPECT_THROW(frontend->WaitKey(console), RunInterrupted);
}

TEST_F(WindowFrontendTest, NoDisplayIsAnErrorWithTheReason) {
  ::setenv("DISPLAY", ":65000", 1);  // no server there
  // The reason follows the words.
  EXPECT_TRUE(ThrowsError([] { MakeWindowFrontend("X.VSM"); },
                          ::testing::ContainsRegex("cannot open a window: .")));
}

}  // namespace
}  // namespace hystrem
