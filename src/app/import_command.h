#pragma once
// `hystrem --import OUT.VSM INPUT...`: instrument and database files turned into a
// measurement file.

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "files/import_specimen.h"

namespace hystrem {

// Returns the exit status.
int RunImport(const CommandLine& line, std::ostream& out, std::ostream& err);

// An import's options that do not go together or with its inputs.
struct ImportUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What --import would write for `files`, with the options of `line` (--name, --mass, the
// uncertainties, the loop processing): the blocks in order, the warnings that are not a
// sample's own, and the readers' summary lines. Throws ImportUsageError, and HystremError
// for an input that cannot be read or holds nothing to write (the warnings so far go to
// `err` first).
struct PreparedImport {
  std::vector<ImportedSample> samples;
  std::vector<ImportWarning> warnings;
  std::vector<std::string> summary;
};
PreparedImport PrepareImport(const CommandLine& line, const std::vector<std::string>& files,
                             std::ostream& err);

}  // namespace hystrem
