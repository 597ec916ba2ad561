#pragma once
// System libraries opened at run time by the parts of the program that only some runs
// need (the window, PNG pictures), so that a run which never needs one never maps it
// and its start-up pays nothing for it.

#include <string>

namespace hystrem {

class SharedLibrary {
 public:
  // Opens the library `fileName` (searched for as the dynamic loader searches for any
  // library), or the one the environment variable `overrideVariable` names when it is set
  // and not empty. When it cannot, throws HystremError "FAILURE: cannot load LIBRARY
  // (the loader's reason)", `failure` saying what cannot be done ("cannot open a window").
  SharedLibrary(std::string fileName, const char* overrideVariable, std::string failure);
  // The library stays mapped for the rest of the run: nothing of it is unloaded while
  // it may still run (its own threads, its handlers at exit).
  ~SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The function `name` of the library, as a pointer of the caller's type (which the
  // library's header declares). Throws HystremError naming it when the library lacks it.
  template <typename Function>
  void Find(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(Address(name));
  }

  const std::string& fileName() const { return fileName_; }

 private:
  void* Address(const char* name) const;

  std::string fileName_;
  std::string failure_;
  void* handle_ = nullptr;
};

}  // namespace hystrem
