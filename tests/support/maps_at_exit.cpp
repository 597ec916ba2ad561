// Loaded into a program under test with LD_PRELOAD: at the program's exit, when every
// library it opened is still mapped, copies the process's own list of mappings
// (/proc/self/maps) to the file that HYSTREM_MAPS_AT_EXIT names. Being loaded before the
// program's libraries, it is finalised after them.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool WriteAll(int fd, const char* bytes, ssize_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(count));
    if (written <= 0) return false;
    bytes += written, count -= written;
  }
  return true;
}

__attribute__((destructor)) void CopyMapsAtExit() {
  const char* target = std::getenv("HYSTREM_MAPS_AT_EXIT");
  if (target == nullptr || *target == '\0') return;
  const int from = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  const int to = ::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (from >= 0 && to >= 0) {
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(from, buffer, sizeof buffer)) > 0 && WriteAll(to, buffer, count)) {
    }
  }
  if (from >= 0) ::close(from);
  if (to >= 0) ::close(to);
}

}  // namespace
