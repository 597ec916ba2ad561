/*
 * Passes the arguments after argv[0] to RunProgram, whose result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return hystrem::RunProgram(arguments, std::cout, std::cerr);
}
