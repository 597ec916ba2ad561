#pragma once
// A set of byte values, made at compile time, for the readers' byte classes.

#include <string_view>

namespace hystrem {

struct ByteSet {
  bool byte[256] = {};
  constexpr bool operator()(char c) const { return byte[static_cast<unsigned char>(c)]; }
};

constexpr ByteSet MakeByteSet(std::string_view bytes) {
  ByteSet set;
  for (const char c : bytes) set.byte[static_cast<unsigned char>(c)] = true;
  return set;
}

}  // namespace hystrem
