// Runs a command and prints its peak resident memory (the kernel's high-water mark, VmHWM,
// as wait4 reports it when the child ends) on standard error:
//   peak_memory COMMAND [ARGUMENTS...]   ->   "peak_memory_kb N"
// The command's own output goes where it would; the exit status is the command's.
// The harness uses it where /usr/bin/time is not installed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_memory COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("peak_memory: fork");
    return 2;
  }
  if (child == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror("peak_memory: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("peak_memory: wait4");
      return 2;
    }
  }
  std::fprintf(stderr, "peak_memory_kb %ld\n", usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
