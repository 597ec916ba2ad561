// The layers of src/, held by construction: every quoted include of every source file is
// checked against the table of which folder may include which. An include against the
// table is a design question (the code is in the wrong layer), so the test names the
// file, the line and both folders. Inside app/ the files are floors too: an include that
// leads back (through the folder's files) to the file that makes it is named as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hystrem {
namespace {

namespace fs = std::filesystem;

// Folder -> the folders its files may include (itself always). A folder not in the table
// is an error of its own: a new folder needs a row.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"text", {}},
    {"platform/font", {"text"}},
    {"platform", {"text", "platform/font"}},
    {"platform/sdl", {"text", "platform", "platform/font"}},
    {"analysis/curves", {"text"}},
    {"analysis/remanence", {"text", "analysis/curves"}},
    {"analysis/hysteresis", {"text", "analysis/curves"}},
    {"analysis", {"text", "analysis/curves", "analysis/remanence", "analysis/hysteresis"}},
    {"display",
     {"text", "platform", "platform/font", "analysis", "analysis/curves", "analysis/remanence",
      "analysis/hysteresis"}},
    {"files",
     {"text", "platform", "platform/font", "analysis", "analysis/curves", "analysis/remanence",
      "analysis/hysteresis"}},
    {"app",
     {"text", "platform", "platform/font", "platform/sdl", "analysis", "analysis/curves",
      "analysis/remanence", "analysis/hysteresis", "display", "files"}},
};

// Third-party headers that belong to one folder only.
const std::map<std::string, std::string> kSystemHeaderHome = {
    {"SDL.h", "platform/sdl"},
    {"png.h", "platform"},
    {"zlib.h", "platform/font"},
};

std::string FolderOf(const fs::path& relative) { return relative.parent_path().generic_string(); }

// The folders whose files may not include back up among themselves.
const std::set<std::string> kFoldersWithFloors = {"app"};

// A file and its header are one unit: "app/batch" for app/batch.h and app/batch.cpp.
std::string UnitOf(const fs::path& relative) {
  return (relative.parent_path() / relative.stem()).generic_string();
}

struct FolderInclude {
  std::string from, to;  // units of one folder
  std::string where;     // file:line of the include
  std::string included;
};

// The includes among `includes` that lead back to the unit that makes them.
std::vector<std::string> IncludesBack(const std::vector<FolderInclude>& includes) {
  std::map<std::string, std::set<std::string>> edges;
  for (const FolderInclude& include : includes) edges[include.from].insert(include.to);
  const auto reaches = [&edges](const std::string& from, const std::string& to) {
    std::set<std::string> seen{from};
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
      const std::string unit = todo.back();
      todo.pop_back();
      if (unit == to) return true;
      for (const std::string& next : edges[unit]) {
        if (seen.insert(next).second) todo.push_back(next);
      }
    }
    return false;
  };
  std::vector<std::string> back;
  for (const FolderInclude& include : includes) {
    if (reaches(include.to, include.from)) {
      back.push_back(include.where + ": \"" + include.included + "\" leads back to " +
                     include.from + " (the files of a folder include downwards only)");
    }
  }
  return back;
}

// Every include against the table in the tree below `sourceRoot`, one line each.
std::vector<std::string> LayeringViolations(const fs::path& sourceRoot) {
  static const std::regex kQuoted(R"(^\s*#\s*include\s*"([^"]+)\")");
  static const std::regex kAngled(R"(^\s*#\s*include\s*<([^>]+)>)");
  std::vector<std::string> violations;
  std::vector<FolderInclude> folderIncludes;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const fs::path relative = fs::relative(file, sourceRoot);
    const std::string folder = FolderOf(relative);
    const auto row = kMayInclude.find(folder);
    if (row == kMayInclude.end()) {
      violations.push_back(relative.generic_string() + ": folder \"" + folder +
                           "\" has no row in the layering table");
      continue;
    }
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string where = relative.generic_string() + ":" + std::to_string(number);
      std::smatch match;
      if (std::regex_search(line, match, kQuoted)) {
        const std::string included = match[1];
        if (included.find('/') == std::string::npos) {
          violations.push_back(where + ": \"" + included + "\" is not named from src/");
          continue;
        }
        const std::string target = FolderOf(included);
        if (target == folder && kFoldersWithFloors.contains(folder) &&
            UnitOf(included) != UnitOf(relative)) {
          folderIncludes.push_back({UnitOf(relative), UnitOf(included), where, included});
        }
        if (target != folder && !row->second.contains(target)) {
          violations.push_back(where + ": " + folder + " may not include " + target + " (\"" +
                               included + "\")");
        }
      } else if (std::regex_search(line, match, kAngled)) {
        const auto home = kSystemHeaderHome.find(match[1]);
        if (home != kSystemHeaderHome.end() && home->second != folder) {
          violations.push_back(where + ": <" + home->first + "> belongs to " + home->second +
                               " only");
        }
      }
    }
  }
  for (std::string& back : IncludesBack(folderIncludes)) violations.push_back(std::move(back));
  std::sort(violations.begin(), violations.end());
  return violations;
}

TEST(Layering, EveryIncludeOfTheSourcesFollowsTheTable) {
  const auto violations = LayeringViolations(HYSTREM_SOURCE_DIR);
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

class PlantedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("hystrem_layering_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Plant(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  fs::path root_;
};

TEST_F(PlantedTree, EachWrongIncludeIsNamedWithItsFileAndLine) {
  Plant("text/number_text.h", "#pragma once\n#include <string>\n");
  Plant("analysis/curves/sample.h", "#pragma once\n#include \"text/number_text.h\"\n");
  // A header-only include upwards needs no link, so only the table can catch it.
  Plant("analysis/high_field.cpp", "#include \"analysis/curves/sample.h\"\n"
                                   "#include \"display/analysis_page.h\"\n");
  Plant("files/reader.cpp", "#include \"files/reader.h\"\n#include \"app/run.h\"\n");
  Plant("display/page.cpp", "#include <SDL.h>\n");
  Plant("text/cp437.cpp", "#include \"cp437.h\"\n");
  Plant("plots/figure.cpp", "#include \"text/number_text.h\"\n");
  EXPECT_EQ(LayeringViolations(root_),
            (std::vector<std::string>{
                "analysis/high_field.cpp:2: analysis may not include display "
                "(\"display/analysis_page.h\")",
                "display/page.cpp:1: <SDL.h> belongs to platform/sdl only",
                "files/reader.cpp:2: files may not include app (\"app/run.h\")",
                "plots/figure.cpp: folder \"plots\" has no row in the layering table",
                "text/cp437.cpp:1: \"cp437.h\" is not named from src/",
            }));
}

TEST_F(PlantedTree, AnIncludeBackUpInsideAFolderIsNamed) {
  // run -> batch -> run through a header; table_writers -> writer_types is downwards.
  Plant("app/run.cpp", "#include \"app/run.h\"\n#include \"app/batch.h\"\n");
  Plant("app/run.h", "#pragma once\n");
  Plant("app/batch.h", "#pragma once\n#include \"app/writer_types.h\"\n");
  Plant("app/batch.cpp", "#include \"app/batch.h\"\n#include \"app/run.h\"\n");
  Plant("app/table_writers.h", "#pragma once\n#include \"app/writer_types.h\"\n");
  Plant("app/writer_types.h", "#pragma once\n");
  EXPECT_EQ(LayeringViolations(root_),
            (std::vector<std::string>{
                "app/batch.cpp:2: \"app/run.h\" leads back to app/batch (the files of a folder "
                "include downwards only)",
                "app/run.cpp:2: \"app/batch.h\" leads back to app/run (the files of a folder "
                "include downwards only)",
            }));
}

TEST_F(PlantedTree, TheAllowedDirectionsPass) {
  Plant("app/run.cpp", "#include \"display/analysis_page.h\"\n#include \"files/reader.h\"\n"
                       "#include \"platform/sdl/sdl_frontend.h\"\n#include <SDL.h>\n");
  Plant("platform/sdl/sdl_frontend.cpp", "#include <SDL.h>\n#include \"platform/console.h\"\n");
  Plant("analysis/remanence/remanence.cpp", "#include \"analysis/curves/sample.h\"\n");
  EXPECT_EQ(LayeringViolations(root_),
            std::vector<std::string>{"app/run.cpp:4: <SDL.h> belongs to platform/sdl only"});
}

}  // namespace
}  // namespace hystrem
