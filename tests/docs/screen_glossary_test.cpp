// The README's glossary of the screens covers every word the screens show. The screens'
// texts are listed three ways: every string literal of the sources that draw the screens
// (so a new phrase, a warning the fixtures do not raise included, is caught when it is
// written), the labels of the result registry's quantities that have a line of the page,
// and every text row of every page and selection screen the program shows for
// the example and the test files (so a word put together at run time is caught too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/curves/result_registry.h"
#include "files/measurement_file.h"
#include "support/byte_files.h"
#include "support/program_runner.h"
#include "support/scratch_directory.h"
#include "text/cp437.h"

namespace hystrem {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(HYSTREM_EXAMPLES_DIR) / "..";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The words of a screen text: runs of two letters or more. A menu item's key stands in
// front of its word, "E)xportar": the parenthesis is not part of the word.
std::set<std::string> WordsOf(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\b([A-Z])\))"), "$1");
  std::set<std::string> words;
  static const std::regex kWord("[A-Za-z]{2,}");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kWord);
       it != std::sregex_iterator(); ++it) {
    words.insert(it->str());
  }
  return words;
}

// The glossary: the README's section "What the screens say" up to the next section.
std::string Glossary() {
  const std::string readme = testing::ReadBytes(kRoot / "README.md");
  const std::size_t start = readme.find("\n## What the screens say");
  if (start == std::string::npos) return "";
  const std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The string literals of the files that draw the screens.
std::vector<std::string> ScreenLiterals() {
  std::vector<std::string> literals;
  static const std::regex kLiteral(R"lit("((?:[^"\\\n]|\\.)*)")lit");
  for (const char* file : {"src/display/analysis_page.cpp", "src/display/selection_screen.cpp"}) {
    const std::string source = testing::ReadBytes(kRoot / file);
    EXPECT_FALSE(source.empty()) << file;
    std::string code;
    // Include lines and comments name files and explain; they are not on the screen.
    for (std::size_t at = 0; at < source.size();) {
      std::size_t end = source.find('\n', at);
      if (end == std::string::npos) end = source.size();
      std::string line = source.substr(at, end - at);
      at = end + 1;
      if (line.find("#include") != std::string::npos) continue;
      if (line.find("static_assert") != std::string::npos) continue;
      const std::size_t comment = line.find("//");
      if (comment != std::string::npos) line.erase(comment);
      code += line + "\n";
    }
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kLiteral);
         it != std::sregex_iterator(); ++it) {
      literals.push_back((*it)[1].str());
    }
  }
  return literals;
}

// Every text row the program shows for a file with all samples marked and each page seen.
std::vector<std::string> ShownRows(const std::filesystem::path& file) {
  testing::ScratchDirectory dir;
  std::filesystem::copy_file(file, dir / "F.VSM");
  const SampleList list = BuildSampleList((dir / "F.VSM").string());
  std::string keys;
  for (int i = 0; i < list.count(); ++i) keys += "ENTER,";
  keys += "C";
  for (int i = 0; i < list.count(); ++i) keys += ",P";
  keys += ",F";  // P does nothing on the list's last sample
  const testing::ProgramResult result = testing::RunHystrem(dir.path(), {"--keys", keys, "--text", "F"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string out = result.out;
  // Sample names are the file's words, not the program's.
  std::vector<std::string> names;
  for (const SampleEntry& entry : list.entries) names.push_back(Cp437ToUtf8(entry.name));
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string row = out.substr(at, end - at);
    at = end + 1;
    if (row.rfind("=== ", 0) == 0) continue;
    for (const std::string& name : names) {
      if (name.empty()) continue;
      for (std::size_t p; (p = row.find(name)) != std::string::npos;) row.replace(p, name.size(), 1, ' ');
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(ScreenGlossary, TheReadmeExplainsEveryWordOnTheScreens) {
  const std::string glossary = Glossary();
  ASSERT_FALSE(glossary.empty()) << "README.md has no section \"What the screens say\"";
  std::set<std::string> glossaryWords;
  for (const std::string& w : WordsOf(glossary)) glossaryWords.insert(Lower(w));

  std::map<std::string, std::string> missing;  // word -> the first text it was seen in
  const auto check = [&](const std::string& text) {
    for (const std::string& w : WordsOf(text)) {
      if (glossaryWords.count(Lower(w)) == 0) missing.emplace(w, text);
    }
  };
  const std::vector<std::string> literals = ScreenLiterals();
  EXPECT_GT(literals.size(), 20u);
  for (const std::string& literal : literals) check(literal);
  for (const ResultQuantity& quantity : ResultQuantities()) {
    if (quantity.pageRow != 0) check(quantity.label);
  }
  int rows = 0;
  for (const std::filesystem::path& file :
       {kRoot / "examples/SED1.VSM", std::filesystem::path(HYSTREM_TEST_DATA_DIR) / "batch/odd_loops.vsm"}) {
    for (const std::string& row : ShownRows(file)) {
      check(row);
      ++rows;
    }
  }
  EXPECT_GT(rows, 100);
  std::string list;
  for (const auto& [word, text] : missing) list += "\n  " + word + "  (in \"" + text + "\")";
  EXPECT_TRUE(missing.empty()) << "words on the screens that the glossary lacks:" << list;
}

}  // namespace
}  // namespace hystrem
