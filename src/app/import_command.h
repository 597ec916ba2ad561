#pragma once
// `hystrem --import OUT.VSM INPUT...`: instrument and database files turned into a
// measurement file.

#include <iosfwd>

#include "app/command_line.h"

namespace hystrem {

// Returns the exit status.
int RunImport(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace hystrem
