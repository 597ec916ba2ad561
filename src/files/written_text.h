#pragma once
// The one form of every text file the program writes: texts between double quotes, numbers
// as NumberText, items separated by single commas without blanks, lines ended by CR LF.

#include <string>
#include <string_view>

namespace hystrem {

inline constexpr std::string_view kLineEnd = "\r\n";

// A text item as the item reader reads it back unchanged. Texts go between double quotes;
// a text that holds a double quote itself cannot be quoted (the format has no escape), and
// such a text can only have come from a bare item, which holds no comma or line end, so it
// is written bare and still reads back byte for byte. A bare item begins with a quote only
// when a tab or a lone LF stood before it in the file (the reader drops both); written
// as it is, that quote would open a quoted item at the next reading and swallow the lines
// up to the next quote. It keeps a tab in front, which the reader drops again.
inline std::string TextItem(std::string_view text) {
  if (text.find('"') != std::string_view::npos) {
    std::string item(text.front() == '"' ? "\t" : "");
    item += text;
    return item;
  }
  std::string item;
  item.reserve(text.size() + 2);
  item += '"';
  item += text;
  item += '"';
  return item;
}

}  // namespace hystrem
