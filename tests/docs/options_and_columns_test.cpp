// The help, the manual page and the README held to the program: the options each names,
// the help's parts against the modes that take each option, and the batch table's
// columns, their units and their order.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/curves/result_registry.h"
#include "app/command_line.h"
#include "support/program_runner.h"
#include "support/scratch_directory.h"

namespace hystrem {
namespace {

using namespace testing;

const std::string kExample = HYSTREM_EXAMPLES_DIR "/SED1.VSM";

// The help's parts, each with the modes its heading names, list every option in the modes
// that take it: the help cannot say a mode takes an option that it refuses.
TEST(Docs, HelpListsEachOptionUnderTheModesThatTakeIt) {
  const std::vector<std::pair<std::string, std::vector<RunMode>>> headings = {
      {"Interactive run", {RunMode::Interactive}},
      {"Batch analysis", {RunMode::Batch}},
      {"Analysis (interactive and batch)", {RunMode::Interactive, RunMode::Batch}},
      {"Import", {RunMode::Import}},
      {"Instrument files", {RunMode::Batch, RunMode::Import}},
  };
  const std::vector<RunMode> everyMode = {RunMode::Interactive, RunMode::Batch, RunMode::Import};
  std::map<std::string, std::set<RunMode>> listed;
  std::istringstream help(HelpText());
  std::vector<RunMode> modes;
  bool inOptions = false;
  for (std::string row; std::getline(help, row);) {
    if (row.empty()) {
      modes = everyMode;  // a part without a heading: the options of every mode
      continue;
    }
    for (const auto& [heading, headingModes] : headings) {
      if (row.rfind(heading + " (", 0) == 0 || row == heading + ":") {
        modes = headingModes;
        inOptions = true;
      }
    }
    if (row.rfind("Examples:", 0) == 0) break;
    if (!inOptions || row.rfind("  --", 0) != 0) continue;
    const std::string option = row.substr(2, row.find(' ', 2) - 2);
    listed[option].insert(modes.begin(), modes.end());
  }
  for (const std::string& option : OptionNames()) {
    std::set<RunMode> taking;
    for (const RunMode mode : everyMode) {
      if (ModeTakes(mode, option)) taking.insert(mode);
    }
    EXPECT_EQ(listed[option], taking) << option;
  }
  EXPECT_EQ(listed.size(), OptionNames().size()) << "the help lists an option the program lacks";
  EXPECT_NE(HelpText().find("(-h is the same)"), std::string::npos);
}

// The long options a text names: "--" and a word, roff's "\-\-" read as "--".
std::set<std::string> OptionsIn(std::string text) {
  for (std::size_t p; (p = text.find("\\-")) != std::string::npos;) text.replace(p, 2, 1, '-');
  std::set<std::string> options;
  static const std::regex kOption("--[a-z][a-z-]*[a-z]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

TEST(Docs, HelpManualPageAndReadmeListTheSameOptions) {
  // A directory of its own: the runner keeps the program's output in files there, and a
  // shared one collides with another build's tests running at the same time.
  ScratchDirectory dir;
  const ProgramResult help = RunHystrem(dir.path(), {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::string manual = ReadBytes(HYSTREM_EXAMPLES_DIR "/../doc/hystrem.1");
  const std::string readme = ReadBytes(HYSTREM_EXAMPLES_DIR "/../README.md");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(readme.empty());
  const std::set<std::string> helped = OptionsIn(help.out);
  EXPECT_GT(helped.size(), 20u);
  // Every option the help lists is in the manual and the README, and every option they
  // name is the program's (the README also names cmake's --install, --build and --preset,
  // and the options of venv and pip that install the Python module).
  for (const auto& [name, text] : {std::pair{"doc/hystrem.1", manual}, std::pair{"README.md", readme}}) {
    std::set<std::string> named = OptionsIn(text);
    for (const char* other : {"--install", "--build", "--preset", "--system-site-packages",
                              "--no-build-isolation"}) {
      named.erase(other);
    }
    for (const std::string& option : helped) EXPECT_EQ(named.count(option), 1u) << name << " lacks " << option;
    for (const std::string& option : named) EXPECT_EQ(helped.count(option), 1u) << name << " names " << option;
  }
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                              ".SH KEYS", ".SH FILES", ".SH \"EXIT STATUS\"", ".SH EXAMPLES"}) {
    EXPECT_NE(manual.find(section), std::string::npos) << section;
  }
}

TEST(Docs, ReadmeColumnTableHasEveryColumnOfTheTable) {
  // Every column of a batch run's CSV header is in the README's column table, an _error,
  // _shown or _error_shown column by its value's name, and the table names no other; each
  // quantity of the result registry with the registry's unit.
  ScratchDirectory dir;
  const ProgramResult table = RunHystrem(dir.path(), {"--batch", kExample});
  ASSERT_EQ(table.status, 0) << table.err;
  const std::string header = table.out.substr(0, table.out.find("\r\n"));
  std::set<std::string> columns;
  for (std::size_t at = 0; at <= header.size();) {
    std::size_t end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    std::string column = header.substr(at, end - at);
    at = end + 1;
    for (const char* suffix : {"_error_shown", "_shown", "_error"}) {
      const std::string s = suffix;
      if (column.size() > s.size() && column.compare(column.size() - s.size(), s.size(), s) == 0) {
        column.erase(column.size() - s.size());
        break;
      }
    }
    columns.insert(column);
  }
  EXPECT_GT(columns.size(), 30u);

  const std::string readme = ReadBytes(HYSTREM_EXAMPLES_DIR "/../README.md");
  const std::size_t start = readme.find("\n| column | unit | SI | what |");
  ASSERT_NE(start, std::string::npos) << "README.md has no column table";
  std::size_t end = readme.find("\n\n", start + 1);
  if (end == std::string::npos) end = readme.size();
  std::set<std::string> listed;
  std::map<std::string, std::string> unitOf;  // a row's unit cell: one unit, or one a name
  const std::string rows = readme.substr(start, end - start);
  static const std::regex kFirstCells(R"(\n\|([^|]*)\|([^|]*)\|)");
  static const std::regex kName("`([a-z0-9_]+)`");
  for (auto row = std::sregex_iterator(rows.begin(), rows.end(), kFirstCells);
       row != std::sregex_iterator(); ++row) {
    const std::string cell = (*row)[1].str();
    std::vector<std::string> names, units;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), kName);
         it != std::sregex_iterator(); ++it) {
      names.push_back((*it)[1].str());
      listed.insert(names.back());
    }
    std::stringstream unitCell((*row)[2].str());
    for (std::string unit; std::getline(unitCell, unit, ',');) {
      const std::size_t first = unit.find_first_not_of(' ');
      if (first != std::string::npos) units.push_back(unit.substr(first, unit.find_last_not_of(' ') + 1 - first));
    }
    for (std::size_t i = 0; i < names.size() && !units.empty(); ++i) {
      unitOf[names[i]] = units.size() == names.size() ? units[i] : units.front();
    }
  }
  for (const std::string& column : columns) EXPECT_EQ(listed.count(column), 1u) << "README lacks " << column;
  for (const std::string& column : listed) EXPECT_EQ(columns.count(column), 1u) << "README lists " << column;
  for (const ResultQuantity& quantity : ResultQuantities()) {
    EXPECT_EQ(unitOf[quantity.key], UnitText(quantity.unit)) << "README's unit of " << quantity.key;
  }
}

TEST(Docs, ReadmeAndManualListTheResultsInTheTablesOrder) {
  // The prose of the README's batch section and of the manual names every result column,
  // in the table's order: the result registry's keys.
  std::string keys;
  for (const ResultQuantity& quantity : ResultQuantities()) keys += std::string(" ") + quantity.key;
  static const std::regex kName("[a-z][a-z0-9_]*[a-z0-9]");
  const auto namesIn = [](const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t start = text.find(from);
    const std::size_t end = text.find(to, start);
    if (start == std::string::npos || end == std::string::npos) return std::string("(not found)");
    const std::string part = text.substr(start + from.size(), end - start - from.size());
    std::string names;
    for (auto it = std::sregex_iterator(part.begin(), part.end(), kName); it != std::sregex_iterator(); ++it) {
      if (it->str().ends_with("_error")) continue;  // "hcr_total, hcr_total_error, ..."
      names += ' ';
      names += it->str();
    }
    return names;
  };
  const std::string readme = ReadBytes(HYSTREM_EXAMPLES_DIR "/../README.md");
  EXPECT_EQ(namesIn(readme, "in the program's number form (", "each with its"), keys) << "README.md";
  const std::string manual = ReadBytes(HYSTREM_EXAMPLES_DIR "/../doc/hystrem.1");
  EXPECT_EQ(namesIn(manual, "for every result (", ")"), keys) << "doc/hystrem.1";
}

}  // namespace
}  // namespace hystrem
