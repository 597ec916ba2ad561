#pragma once
// What a run says about saved results: those waiting in the ResultsFile when it starts, and
// what a write-back merged. The interactive run and the batch say it alike.

#include <iosfwd>
#include <string>

#include "files/results_file.h"

namespace hystrem {

// At the start of a run: says when the ResultsFile holds records of `fileName` left by a
// run that did not finish (they are merged at this run's finish), and names the paths that
// the other records wait for.
void TellPendingRecords(std::ostream& err, const std::string& fileName);
// After a write-back: what it merged beyond this run's own records.
void TellWriteBack(std::ostream& err, const std::string& fileName, const WriteBackReport& report);

}  // namespace hystrem
