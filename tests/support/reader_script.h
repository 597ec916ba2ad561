#pragma once
// Small scripts over the item reader, for tests of what it reads: each letter is one read,
// and the reads come back as one line of text.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/item_reader.h"
#include "platform/error.h"

namespace hystrem::testing {

enum class ReadErrors { Throw, Record };

// I ReadItem -> [item], N ReadNumber -> the single with nine significant digits and a
// blank, S SkipLine -> {rest}, E atEnd -> T or F, L lineEnded -> T or F. The reader's line
// comes last as @line. With ReadErrors::Record a read that fails gives !message and the
// script goes on; with Throw the error leaves the script.
inline std::string RunScript(ItemReader& reader, const std::string& script,
                             ReadErrors errors = ReadErrors::Throw) {
  std::string out;
  for (const char op : script) {
    try {
      switch (op) {
        case 'I': {
          const std::string item = reader.ReadItem();  // a throw writes nothing
          out += '[';
          out += item;
          out += ']';
          break;
        }
        case 'N': {
          char text[32];
          std::snprintf(text, sizeof text, "%.9g ", static_cast<double>(reader.ReadNumber()));
          out += text;
          break;
        }
        case 'S': {
          const std::string line = reader.SkipLine();  // a throw writes nothing
          out += '{';
          out += line;
          out += '}';
          break;
        }
        case 'E':
          out += reader.atEnd() ? "T" : "F";
          break;
        case 'L':
          out += reader.lineEnded() ? "T" : "F";
          break;
      }
    } catch (const HystremError& e) {
      if (errors == ReadErrors::Throw) throw;
      out += "!" + e.message();
    }
  }
  return out + "@" + std::to_string(reader.line());
}

}  // namespace hystrem::testing
