#pragma once
// The real measured data (loops, instrument files, noise-test sets) lives outside the
// repository, in the folder the CMake cache variable HYSTREM_REALDATA_DIR names. A test that
// needs it skips when it is missing, with this message.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace hystrem::testing {

inline std::string NoRealDataAt(const std::filesystem::path& missing) {
  std::string message = "no real data at ";
  message += missing.string();
  message += " (set the CMake cache variable HYSTREM_REALDATA_DIR to its folder)";
  return message;
}

// The cells of one row of a Markdown table in the folder's REFERENCE.md, trimmed: the text
// between its bars.
inline std::vector<std::string> ReferenceTableCells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  std::getline(in, cell, '|');  // before the first bar
  while (std::getline(in, cell, '|')) {
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(" \r");
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  if (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

}  // namespace hystrem::testing
