// FIXME: not written yet.
#include "app/import_command.h"

#include <ostream>

namespace hystrem {

int RunImport(const CommandLine&, std::ostream&, std::ostream& err) {
  err << "hystrem: --import is not available yet\n";
  return kExitError;
}

}  // namespace hystrem
