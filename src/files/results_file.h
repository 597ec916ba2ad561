#pragma once
// The saved results: key G appends one record to the ResultsFile; at the end of the run the
// records of the measurement file being finished become PAR lines under their samples' AMO
// lines in it. Records of other measurement files stay in the ResultsFile for them.

#include <string>
#include <vector>

#include "analysis/curves/results.h"
#include "platform/file_system.h"

namespace hystrem {

inline constexpr const char* kResultsFileName = "HYSTREM.$$1";
inline constexpr const char* kMergeFileName = "HYSTREM.$$2";

// Refuses a measurement file that is the ResultsFile or the MergeFile of the current
// directory (saved results would be appended into it, or it deleted as a leftover), and
// keeps every output of the run (figures, pictures, the Day plot) off it and off the
// ResultsFile (see ProtectInput). Called for each measurement file before anything is
// written.
void ProtectMeasurementFile(const std::string& fileName);

// Creates the ResultsFile (in the current directory, mode 0600) if it is missing; keeps its
// content. A ResultsFile that others could have planted or changed is refused (see
// CheckPrivateFile).
void EnsureResultsFile();

// The measurement file a run's records belong to, as the records name it: the file's real
// path when the run opened it. A run takes it once, at its start, so that its records
// belong to the file it opened whatever happens to the path before its finish (its folder
// renamed or moved).
struct RecordOwner {
  std::string identity;
};
RecordOwner RecordOwnerOf(const std::string& fileName);

// Appends one record for the parameter set, saved from the measurement file `fileName` (or
// from the file the run opened as `owner`).
// Returns the record's line, for WithdrawRecords.
std::string SaveParameters(const ParameterSet& parameters, const std::string& fileName);
std::string SaveParameters(const ParameterSet& parameters, const RecordOwner& owner);

// Takes records that SaveParameters appended (their lines, as it returned them) out of the
// ResultsFile again, one occurrence each; the others stay (the file goes when none is left).
void WithdrawRecords(const std::vector<std::string>& lines);

// Records whose file is gone from its path are taken for a file of the same name: a folder
// renamed or moved, a disk mounted under another name. They wait under that path.
struct WaitingRecords {
  std::string path;  // the measurement file they were saved from, as the records name it
  long count = 0;
  bool moved = false;  // nothing is there any more, and its file name is this file's
};

// What the ResultsFile holds for a measurement file: its own records (with `owner`, also
// those of the file the run opened), records in the old form that names no file (merged
// into whichever file is finished, as before), records of a file of the same name that is
// gone from its path (moved: merged for the samples this file holds), and records of other
// files. A damaged ResultsFile is only marked here; the write-back reports it.
struct PendingRecords {
  long own = 0;
  long oldForm = 0;
  long moved = 0;
  long others = 0;
  bool damaged = false;
  std::vector<WaitingRecords> waiting;  // moved and others, by path, in record order
  bool any() const { return own + oldForm + moved + others > 0; }
};
PendingRecords PendingRecordsFor(const std::string& fileName, const RecordOwner* owner = nullptr);

// What a write-back did, for the run to tell the user.
struct WriteBackReport {
  long merged = 0;      // records that became PAR lines
  long oldForm = 0;     // of these, records that named no file
  long superseded = 0;  // pending records of this file replaced by newer ones of the same name
  long kept = 0;        // records of other files left in the ResultsFile
  long unplaced = 0;    // records of this file naming no sample of it (renamed): kept too
  // Names of more than one sample of the file (CP437), whose records went under each of them.
  std::vector<std::string> sharedNames;
  long moved = 0;       // of the merged, records of a file of this name gone from its path
  std::string movedFrom;  // the path the first of them names, as it names it
};

// Merges the records of `measurementFileName` (those of `owner` too, and old-form records,
// and the moved records whose sample names it holds), followed by `fresh`
// (a batch run's parameter sets, which replace pending records of the same sample names),
// into the file as PAR lines: the PAR lines of the samples that get records are replaced,
// every other line is kept. The file is replaced atomically; then the ResultsFile keeps only
// the records of other files, and those of this file whose sample it does not hold (deleted
// when none is left). On any failure the measurement file keeps its old bytes, the
// ResultsFile keeps every record, and a HystremError says what went wrong. Nothing to merge
// leaves the measurement file untouched.
//
// The merge reads the file once and replaces it only while its name still holds that file
// unchanged; with `readStamp` (the file as the run that formed `fresh` read it), only when
// it is still that file. Otherwise nothing changes and the HystremError says
// kChangedWhileRead (with `fresh`) or kChangedWhileMerged.
WriteBackReport WriteBackResults(const std::string& measurementFileName,
                                 const std::vector<ParameterSet>& fresh = {},
                                 const FileStamp* readStamp = nullptr,
                                 const RecordOwner* owner = nullptr);

inline constexpr const char* kChangedWhileRead =
    "the file changed while it was read; nothing was saved";
inline constexpr const char* kChangedWhileMerged =
    "the file changed while it was read; nothing was written into it";

// Deletes the scratch files that hold nothing: an empty ResultsFile, a leftover MergeFile.
void RemoveScratchFiles();

namespace testing {
// Makes the write-back read every line of the measurement file and of the ResultsFile item
// by item (true), as it reads the lines it cannot take whole, so that a test can compare
// the two ways; false turns it back.
void ReadEveryLineItemByItem(bool on);
}  // namespace testing

}  // namespace hystrem
