#pragma once
// One check of a refusal: that an action throws, and what its error says.
//
//   EXPECT_TRUE(testing::ThrowsError([&] { ItemReader reader(path); }, "File not found", path));
//   EXPECT_TRUE(testing::ThrowsError([&] { reader.ReadNumber(); }, HasSubstr("Not a number"),
//                                    _, 41));
//   EXPECT_TRUE(testing::Throws<std::invalid_argument>([&] { Parse("x"); }, "x takes no value"));
//
// ThrowsError expects a HystremError and matches its message, and its file and line where
// given; Throws expects an exception of the type named and matches its what(). A string
// matches an equal text, a gmock matcher (HasSubstr, StartsWith) what it says. The failure
// names what was thrown instead, or that nothing was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <string>

#include "platform/error.h"

namespace hystrem::testing {

using TextMatcher = ::testing::Matcher<const std::string&>;

namespace detail {

// Whether `text` matches; the explanation of a mismatch goes to `why`.
inline bool Matches(const TextMatcher& matcher, const std::string& text, const char* what,
                    ::testing::AssertionResult& why) {
  ::testing::StringMatchResultListener listener;
  if (matcher.MatchAndExplain(text, &listener)) return true;
  std::ostringstream expected;
  matcher.DescribeTo(&expected);
  why << what << " \"" << text << "\", expected one that " << expected.str() << "\n";
  return false;
}

template <typename Error, typename Action, typename Check>
::testing::AssertionResult ThrowsChecked(Action&& action, Check&& check) {
  try {
    action();
  } catch (const Error& e) {
    ::testing::AssertionResult why = ::testing::AssertionFailure();
    if (check(e, why)) return ::testing::AssertionSuccess();
    return why;
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "another error was thrown: " << e.what();
  }
  return ::testing::AssertionFailure() << "nothing was thrown";
}

}  // namespace detail

template <typename Action>
::testing::AssertionResult ThrowsError(Action&& action, const TextMatcher& message,
                                       const TextMatcher& file = ::testing::_,
                                       const ::testing::Matcher<long>& line = ::testing::_) {
  return detail::ThrowsChecked<HystremError>(
      action, [&](const HystremError& e, ::testing::AssertionResult& why) {
        bool ok = detail::Matches(message, e.message(), "the message", why);
        ok = detail::Matches(file, e.file(), "the file", why) && ok;
        if (!line.Matches(e.line())) {
          std::ostringstream expected;
          line.DescribeTo(&expected);
          why << "line " << e.line() << ", expected one that " << expected.str() << "\n";
          ok = false;
        }
        if (!ok) why << "(" << e.what() << ")";
        return ok;
      });
}

template <typename Error, typename Action>
::testing::AssertionResult Throws(Action&& action, const TextMatcher& what) {
  return detail::ThrowsChecked<Error>(action, [&](const Error& e, ::testing::AssertionResult& why) {
    return detail::Matches(what, e.what(), "the error", why);
  });
}

}  // namespace hystrem::testing
