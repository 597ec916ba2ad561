// FIXME: not written yet.
#include "app/batch.h"

namespace hystrem {

std::unique_ptr<BatchTableWriter> MakeMagicSpecimensWriter(std::ostream&,
                                                            const AnalysisOptions&) {
  return nullptr;
}

}  // namespace hystrem
