#pragma once
// Runs the real hystrem binary in a scratch directory and collects its status and output.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/byte_files.h"
#include "support/scratch_directory.h"

namespace hystrem::testing {

struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// Runs hystrem with the arguments in `directory`, standard input closed; `environment`
// holds NAME=value settings for the program alone; `shellBefore` is shell text put right
// before the command (a "ulimit -f 8; ", or a command that runs it, such as setpriv).
inline ProgramResult RunHystrem(const std::filesystem::path& directory,
                                const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment = {},
                                const std::string& shellBefore = "") {
  const auto outPath = directory / ".stdout";
  const auto errPath = directory / ".stderr";
  std::string command = "cd " + ShellQuote(directory.string()) + " && " + shellBefore;
  if (!environment.empty()) {
    command += "env";
    for (const auto& setting : environment) {
      command += ' ';
      command += ShellQuote(setting);
    }
    command += " ";
  }
  command += ShellQuote(HYSTREM_BINARY);
  for (const auto& a : arguments) {
    command += ' ';
    command += ShellQuote(a);
  }
  command += " </dev/null >" + ShellQuote(outPath.string()) + " 2>" +
             ShellQuote(errPath.string());
  const int raw = std::system(command.c_str());
  ProgramResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadBytes(outPath);
  result.err = ReadBytes(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// The text blocks that --text printed: block k holds the rows of the k-th wait.
struct TextBlock {
  std::string header;
  std::vector<std::string> rows;
};

inline std::vector<TextBlock> SplitTextBlocks(const std::string& out) {
  std::vector<TextBlock> blocks;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (line.rfind("=== ", 0) == 0) {
      blocks.push_back({line, {}});
    } else if (!blocks.empty()) {
      blocks.back().rows.push_back(line);
    }
    start = end + 1;
  }
  return blocks;
}

}  // namespace hystrem::testing
