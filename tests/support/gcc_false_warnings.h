#pragma once
// GCC 12, optimising for a Release build, takes the copies inside std::string that insert
// or assign a short literal ("S" + std::to_string(i), name = "A") for overlapping ones
// (-Wrestrict), and the comparison of two std::vector<std::uint8_t> in a std::set for a
// read past their end (-Wstringop-overread): known false positives of that compiler, on
// code that copies nothing out of place. These bracket the few test lines where it reports
// one, so that the tests build with warnings as errors in every build type:
//
//   HYSTREM_GCC_FALSE_WARNING_BEGIN("-Wrestrict")
//   ... the lines ...
//   HYSTREM_GCC_FALSE_WARNING_END()
//
// Other compilers see nothing.

#if defined(__GNUC__) && !defined(__clang__)
#define HYSTREM_GCC_PRAGMA(text) _Pragma(#text)
#define HYSTREM_GCC_FALSE_WARNING_BEGIN(warning) \
  _Pragma("GCC diagnostic push") HYSTREM_GCC_PRAGMA(GCC diagnostic ignored warning)
#define HYSTREM_GCC_FALSE_WARNING_END() _Pragma("GCC diagnostic pop")
#else
#define HYSTREM_GCC_FALSE_WARNING_BEGIN(warning)
#define HYSTREM_GCC_FALSE_WARNING_END()
#endif
