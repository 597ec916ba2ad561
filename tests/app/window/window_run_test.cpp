// The program in its window on a virtual X display, driven by keys typed from outside the
// process, as a user runs it. Skipped when Xvfb or xdotool is missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"
#include "support/virtual_display.h"

namespace hystrem {
namespace {

using namespace std::chrono_literals;

// Runs a shell command with DISPLAY set; gives its standard output.
std::string Shell(const std::string& display, const std::string& command) {
  const std::string full = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = ::popen(full.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

TEST(WindowRun, KeysTypedIntoTheWindowDriveTheRun) {
  if (!testing::OnPath("Xvfb") || !testing::OnPath("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed: no X display to run the window on";
  }
  testing::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  testing::ScratchDirectory dir;
  std::filesystem::copy_file(std::string(HYSTREM_EXAMPLES_DIR) + "/SED1.VSM", dir / "SED1.VSM");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("DISPLAY", display.name().c_str(), 1);
    // The virtual display's software OpenGL keeps allocations the leak checker of the
    // sanitizer build would report; SDL's own software renderer shows the same frames.
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    // The desktop bus and X libraries SDL loads keep a few buffers for the life of the
    // process, some in modules unloaded before exit that no suppression can name. The
    // program's own code is leak-checked by every headless test.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(HYSTREM_BINARY, HYSTREM_BINARY, "--screens", "shots", "sed1",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // The window is titled with the measurement file's name; only a shown one counts.
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = Shell(display.name(), "xdotool search --onlyvisible --name SED1.VSM");
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no window appeared";
  window = window.substr(0, window.find('\n'));
  // The program writes a screen picture each time it waits for a key: keys go in only
  // once it waits, so a loaded machine cannot lose them to a window not yet shown.
  const auto waitFor = [&](const char* picture) {
    for (int i = 0; i < 300 && !std::filesystem::exists(dir / "shots" / picture); ++i) {
      std::this_thread::sleep_for(100ms);
    }
    return std::filesystem::exists(dir / "shots" / picture);
  };
  const std::string key = "xdotool windowfocus --sync " + window + " key --delay 100 ";
  ASSERT_TRUE(waitFor("0001.png")) << "the selection screen never waited for a key";
  Shell(display.name(), key + "Return c");  // mark the first sample, continue
  ASSERT_TRUE(waitFor("0003.png")) << "the page never waited for a key";
  Shell(display.name(), key + "g f");  // save its parameters, finish

  int status = -1;
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(100ms);
    status = -1;
  }
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "the program did not end after F";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The screens it showed: the selection screen at each wait, then the page.
  EXPECT_TRUE(std::filesystem::exists(dir / "shots" / "0001.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "shots" / "0003.png"));
  const std::string merged = testing::ReadBytes(dir / "SED1.VSM");
  EXPECT_NE(merged.find("\r\n\"PAR\",\"K0\","), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "HYSTREM.$$1"));
}

}  // namespace
}  // namespace hystrem
