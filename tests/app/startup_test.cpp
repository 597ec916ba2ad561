// What a run loads: SDL2 (for the window) and libpng (for pictures) are opened only by the
// run that needs them, so a headless run maps neither, and a library that cannot be
// loaded fails only that run, with a message naming it. The mappings are the process's
// own: a small library preloaded into the program copies /proc/self/maps at its exit
// (tests/support/maps_at_exit.cpp), after every library the run opened was mapped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "support/byte_files.h"
#include "support/program_runner.h"
#include "support/scratch_directory.h"
#include "support/test_data.h"

namespace hystrem {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;
using ::testing::StartsWith;

struct MappedRun {
  ProgramResult result;
  std::set<std::string> libraries;  // the file names of the mapped shared objects
};

std::set<std::string> MappedLibraries(const std::string& maps) {
  std::set<std::string> libraries;
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.find(".so") != std::string::npos) libraries.insert(name);
  }
  return libraries;
}

// Runs hystrem in `dir` (which holds a copy of the example file) with the maps copied.
MappedRun RunMapped(const ScratchDirectory& dir, const std::vector<std::string>& arguments,
                    std::vector<std::string> environment = {}) {
  const auto mapsPath = dir / ".maps";
  environment.push_back(std::string("LD_PRELOAD=") + HYSTREM_MAPS_AT_EXIT_LIBRARY);
  environment.push_back("HYSTREM_MAPS_AT_EXIT=" + mapsPath.string());
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's runtime wants to be the first library; the preloaded one comes first.
  const char* options = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                        ":verify_asan_link_order=0");
#endif
  MappedRun run{RunHystrem(dir.path(), arguments, environment),
                MappedLibraries(ReadBytes(mapsPath))};
  std::filesystem::remove(mapsPath);
  return run;
}

void CopyExample(const ScratchDirectory& dir) {
  std::filesystem::copy_file(std::string(HYSTREM_EXAMPLES_DIR) + "/SED1.VSM", dir / "SED1.VSM");
}

TEST(Startup, HeadlessRunsMapNeitherSdlNorLibpngNorCairo) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"the version", {"--version"}},
      {"a key script", {"--keys", "C,F", "SED1.VSM"}},
      {"a key script that prints the text", {"--keys", "C,F", "--text", "SED1.VSM"}},
      {"a batch table", {"--batch", "SED1.VSM"}},
      {"a batch with SVG figures and Day plot", {"--batch", "--plots", "figures",
                                                 "--day-plot", "day.svg", "SED1.VSM"}},
      {"an import", {"--import", "OUT.VSM", ImportFixture("S1.hys")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    CopyExample(dir);
    const MappedRun run = RunMapped(dir, c.arguments);
    EXPECT_EQ(run.result.status, kExitOk) << run.result.err;
    // The copy was made: the C library is in it.
    ASSERT_THAT(run.libraries, Contains(StartsWith("libc.so")));
    EXPECT_THAT(run.libraries, Each(Not(StartsWith("libSDL2"))));
    EXPECT_THAT(run.libraries, Each(Not(StartsWith("libpng"))));
    EXPECT_THAT(run.libraries, Each(Not(StartsWith("libcairo"))));
  }
}

// The runs that write pictures load their library then, and still no SDL: screens libpng
// alone, PNG and PDF figures cairo (whose PNG encoder is libpng).
TEST(Startup, PicturesLoadTheirLibraryWhenTheyAreWritten) {
  struct Case {
    std::vector<std::string> arguments;
    bool cairo;
  };
  const std::vector<Case> cases = {
      {{"--keys", "C,F", "--screens", "shots", "SED1.VSM"}, false},
      {{"--batch", "--plots", "figures", "--plot-format", "png", "SED1.VSM"}, true},
      {{"--batch", "--plots", "figures", "--plot-format", "pdf", "SED1.VSM"}, true},
      {{"--batch", "--day-plot", "day.png", "SED1.VSM"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[2] + " " + c.arguments[3]);
    ScratchDirectory dir;
    CopyExample(dir);
    const MappedRun run = RunMapped(dir, c.arguments);
    EXPECT_EQ(run.result.status, kExitOk) << run.result.err;
    EXPECT_THAT(run.libraries, Contains(StartsWith("libpng16.so")));
    if (c.cairo) {
      EXPECT_THAT(run.libraries, Contains(StartsWith("libcairo.so")));
    } else {
      EXPECT_THAT(run.libraries, Each(Not(StartsWith("libcairo"))));
    }
    EXPECT_THAT(run.libraries, Each(Not(StartsWith("libSDL2"))));
  }
}

// SDL2 missing: the run that needs a window ends with a message naming the library; a key
// script over the same file does not notice. libpng or cairo missing: only the pictures
// that need it fail, named, and no picture file is left.
TEST(Startup, AMissingLibraryFailsOnlyTheRunThatNeedsIt) {
  ScratchDirectory dir;
  CopyExample(dir);
  const std::vector<std::string> noSdl = {"HYSTREM_SDL_LIBRARY=libhystrem-absent.so.0"};
  const ProgramResult window = RunHystrem(dir.path(), {"SED1.VSM"}, noSdl);
  EXPECT_EQ(window.status, kExitError);
  EXPECT_NE(window.err.find("hystrem: cannot open a window: cannot load "
                            "libhystrem-absent.so.0, named by HYSTREM_SDL_LIBRARY"),
            std::string::npos)
      << window.err;
  EXPECT_NE(window.err.find("--keys"), std::string::npos) << window.err;
  EXPECT_EQ(RunHystrem(dir.path(), {"--keys", "C,F", "SED1.VSM"}, noSdl).status, kExitOk);

  const std::vector<std::string> noPng = {"HYSTREM_PNG_LIBRARY=libhystrem-absent.so.0"};
  const ProgramResult screens =
      RunHystrem(dir.path(), {"--keys", "C,F", "--screens", "shots", "SED1.VSM"}, noPng);
  EXPECT_EQ(screens.status, kExitError);
  EXPECT_NE(screens.err.find("cannot write a PNG picture: cannot load "
                             "libhystrem-absent.so.0, named by HYSTREM_PNG_LIBRARY"),
            std::string::npos)
      << screens.err;

  const std::vector<std::string> noCairo = {"HYSTREM_CAIRO_LIBRARY=libhystrem-absent.so.0"};
  EXPECT_EQ(RunHystrem(dir.path(), {"--batch", "--day-plot", "day.svg", "SED1.VSM"}, noCairo).status,
            kExitOk);
  for (const char* day : {"day.png", "day.pdf"}) {
    SCOPED_TRACE(day);
    const ProgramResult run = RunHystrem(dir.path(), {"--batch", "--day-plot", day, "SED1.VSM"},
                                         noCairo);
    EXPECT_EQ(run.status, kExitError);
    EXPECT_NE(run.err.find(std::string(day) + ": cannot draw a figure: cannot load "
                           "libhystrem-absent.so.0, named by HYSTREM_CAIRO_LIBRARY"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / day));
  }
}

}  // namespace
}  // namespace hystrem
