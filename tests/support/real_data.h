#pragma once
// The real measured data (loops, instrument files, noise-test sets) lives outside the
// repository, in the folder the CMake cache variable HYSTREM_REALDATA_DIR names. A test that
// needs it skips when it is missing, with this message.

#include <filesystem>
#include <string>

namespace hystrem::testing {

inline std::string NoRealDataAt(const std::filesystem::path& missing) {
  std::string message = "no real data at ";
  message += missing.string();
  message += " (set the CMake cache variable HYSTREM_REALDATA_DIR to its folder)";
  return message;
}

}  // namespace hystrem::testing
