// FIXME: not written yet.
#include "app/batch.h"

#include <ostream>

namespace hystrem {

int RunBatch(const CommandLine&, std::ostream&, std::ostream& err) {
  err << "hystrem: --batch is not available yet\n";
  return kExitError;
}

}  // namespace hystrem
