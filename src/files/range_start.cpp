#include "files/range_start.h"

#include <algorithm>
#include <istream>
#include <vector>

namespace hystrem {

bool LooksLikeAmoLine(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos) return false;
  if (line[i] == '"') ++i;
  if (line.size() < i + 3) return false;
  const auto upper = [](char b) { return static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b); };
  return upper(line[i]) == 'A' && upper(line[i + 1]) == 'M' && upper(line[i + 2]) == 'O';
}

long long FindRangeStart(std::istream& file, long long from, long long limit) {
  constexpr std::size_t kLook = 16;  // bytes after a line end that LooksLikeAmoLine reads
  // A sample is a few kB: the first window mostly holds the start; a longer line widens it.
  std::size_t window = 8 * 1024;
  std::vector<char> buffer;
  long long at = std::max(0LL, from - 1);  // the byte before `from` says whether a line begins
  while (at < limit) {
    buffer.resize(window + kLook);
    window = std::min<std::size_t>(window * 2, 1024 * 1024);
    file.clear();
    file.seekg(at);
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got <= kLook) return -1;
    for (std::size_t i = 0; i + kLook < got; ++i) {
      const char c = buffer[i];
      const bool lineEnd = c == '\n' || (c == '\r' && buffer[i + 1] != '\n');
      if (!lineEnd) continue;
      const long long start = at + static_cast<long long>(i) + 1;
      if (start < from) continue;
      if (start >= limit) return -1;
      if (LooksLikeAmoLine(std::string_view(buffer.data() + i + 1, kLook))) return start;
    }
    at += static_cast<long long>(got - kLook);
  }
  return -1;
}

}  // namespace hystrem
