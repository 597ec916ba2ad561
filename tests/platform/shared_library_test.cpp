#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/error.h"

namespace hystrem {
namespace {

constexpr const char* kVariable = "HYSTREM_TEST_LIBRARY";

// Sets the override variable for one test, and removes it again.
class SharedLibraryTest : public ::testing::Test {
 protected:
  void SetOverride(const char* value) { ::setenv(kVariable, value, 1); }
  void TearDown() override { ::unsetenv(kVariable); }
};

std::string ErrorOf(const std::string& fileName, const char* function = nullptr) {
  try {
    const SharedLibrary library(fileName, kVariable, "cannot draw");
    if (function != nullptr) {
      double (*found)(double) = nullptr;
      library.Find(function, found);
    }
  } catch (const HystremError& e) {
    EXPECT_EQ(e.file(), "");
    return e.message();
  }
  return "";
}

TEST_F(SharedLibraryTest, FindsTheFunctionsOfAnInstalledLibrary) {
  const SharedLibrary library("libm.so.6", kVariable, "cannot draw");
  double (*cosine)(double) = nullptr;
  library.Find("cos", cosine);
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  // An empty override is no override.
  SetOverride("");
  EXPECT_EQ(ErrorOf("libm.so.6", "cos"), "");
}

TEST_F(SharedLibraryTest, AFailureNamesTheLibraryAndWhatCannotBeDone) {
  EXPECT_EQ(ErrorOf("libhystrem-absent.so.0").rfind("cannot draw: cannot load "
                                                    "libhystrem-absent.so.0 (", 0),
            0u)
      << ErrorOf("libhystrem-absent.so.0");
  EXPECT_EQ(ErrorOf("libm.so.6", "hystrem_absent"),
            "cannot draw: libm.so.6 has no function hystrem_absent (a version too old?)");
  // The override replaces the library, and a failure names the variable that chose it.
  SetOverride("libhystrem-absent.so.0");
  EXPECT_EQ(ErrorOf("libm.so.6").rfind("cannot draw: cannot load libhystrem-absent.so.0"
                                       ", named by HYSTREM_TEST_LIBRARY (",
                                       0),
            0u)
      << ErrorOf("libm.so.6");
}

}  // namespace
}  // namespace hystrem
