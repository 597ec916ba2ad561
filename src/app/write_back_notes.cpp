#include "app/write_back_notes.h"

#include <algorithm>
#include <ostream>

#include "text/cp437.h"

namespace hystrem {

void TellPendingRecords(std::ostream& err, const std::string& fileName) {
  const PendingRecords pending = PendingRecordsFor(fileName);
  if (pending.own > 0) {
    err << "hystrem: " << kResultsFileName << " holds " << pending.own << " saved result"
        << (pending.own == 1 ? "" : "s") << " for " << fileName
        << " from a run that did not finish; " << (pending.own == 1 ? "it is" : "they are")
        << " written into it at this run's finish\n";
  }
  // Where the other records wait, so that a record saved before its folder was renamed or
  // its disk mounted elsewhere can be recognised. A long list names its first few.
  constexpr std::size_t kPathsNamed = 3;
  for (std::size_t i = 0; i < pending.waiting.size() && i < kPathsNamed; ++i) {
    const WaitingRecords& w = pending.waiting[i];
    err << "hystrem: " << kResultsFileName << " holds " << w.count << " saved result"
        << (w.count == 1 ? "" : "s") << " for " << w.path;
    if (w.moved) {
      err << ", which is no longer there: " << (w.count == 1 ? "it is" : "they are")
          << " written into " << fileName
          << " at this run's finish for the samples of the same names\n";
    } else {
      err << ", waiting for that file's finish\n";
    }
  }
  if (pending.waiting.size() > kPathsNamed) {
    err << "hystrem: " << kResultsFileName << " holds saved results for "
        << pending.waiting.size() - kPathsNamed << " more measurement files\n";
  }
}

void TellWriteBack(std::ostream& err, const std::string& fileName, const WriteBackReport& report) {
  if (report.oldForm > 0) {
    err << "hystrem: warning: " << report.oldForm << " saved result"
        << (report.oldForm == 1 ? "" : "s")
        << " naming no measurement file (an older version's) went into " << fileName
        << " by sample name\n";
  }
  if (report.moved > 0) {
    err << "hystrem: " << report.moved << " saved result" << (report.moved == 1 ? "" : "s")
        << " for " << report.movedFrom << ", which is no longer there, went into " << fileName
        << " (the same file name and sample names)\n";
  }
  if (report.superseded > 0) {
    err << "hystrem: " << report.superseded << " saved result"
        << (report.superseded == 1 ? "" : "s") << " waiting for " << fileName
        << " gave way to this run's results for the same samples\n";
  }
  if (report.unplaced > 0) {
    err << "hystrem: warning: " << report.unplaced << " saved result"
        << (report.unplaced == 1 ? " names" : "s name") << " no sample of " << fileName
        << " (renamed since it was saved?): " << (report.unplaced == 1 ? "it stays" : "they stay")
        << " in " << kResultsFileName << "\n";
  }
  if (!report.sharedNames.empty()) {
    // The PAR lines go by name alone: a second sample of the name cannot be told apart.
    const std::size_t shown = std::min<std::size_t>(report.sharedNames.size(), 3);
    err << "hystrem: warning: " << fileName << " holds more than one sample named ";
    for (std::size_t i = 0; i < shown; ++i) {
      err << (i == 0 ? "" : ", ") << "\"" << Cp437ToUtf8(report.sharedNames[i]) << "\"";
    }
    err << (report.sharedNames.size() > shown ? ", ..." : "")
        << ": each of them got the PAR lines of every result saved under its name (rename "
           "one to keep them apart)\n";
  }
  if (report.kept > 0) {
    err << "hystrem: " << kResultsFileName << " keeps " << report.kept << " saved result"
        << (report.kept == 1 ? "" : "s") << " of other measurement files for their own finish\n";
  }
}

}  // namespace hystrem
