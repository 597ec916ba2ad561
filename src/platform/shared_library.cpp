#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <utility>

#include "platform/error.h"

namespace hystrem {

namespace {

// The loader's reason, less the library's name that it starts with.
std::string LoaderReason(const std::string& fileName) {
  const char* text = ::dlerror();
  std::string reason = text != nullptr ? text : "unknown error";
  if (reason.starts_with(fileName + ": ")) reason.erase(0, fileName.size() + 2);
  return reason;
}

}  // namespace

SharedLibrary::SharedLibrary(std::string fileName, const char* overrideVariable,
                             std::string failure)
    : fileName_(std::move(fileName)), failure_(std::move(failure)) {
  // secure_getenv: a program running with raised privileges never takes a library from
  // its caller's environment.
  const char* chosen = overrideVariable != nullptr ? ::secure_getenv(overrideVariable) : nullptr;
  const bool overridden = chosen != nullptr && *chosen != '\0';
  if (overridden) fileName_ = chosen;
  // Every symbol is bound now, so that a library of the wrong version fails here, with
  // its name, rather than in the middle of the run.
  handle_ = ::dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const std::string named =
        overridden ? fileName_ + ", named by " + std::string(overrideVariable) : fileName_;
    throw HystremError("", 0, failure_ + ": cannot load " + named + " (" +
                                  LoaderReason(fileName_) + ")");
  }
}

void* SharedLibrary::Address(const char* name) const {
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) {
    throw HystremError("", 0, failure_ + ": " + fileName_ + " has no function " + name +
                                  " (a version too old?)");
  }
  return address;
}

}  // namespace hystrem
