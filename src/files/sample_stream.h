#pragma once
// The samples of a measurement file one after another, in one sequential pass: the batch
// run reads a file of any size once, holding only the sample in hand.

#include <optional>
#include <string>

#include "analysis/curves/sample.h"
#include "files/item_reader.h"
#include "files/measurement_file.h"
#include "files/quality_line.h"

namespace hystrem {

class SampleStream {
 public:
  // Opens the file; throws HystremError(path, 0, "File not found").
  explicit SampleStream(const std::string& fileName);
  // The stream of the samples from byte `startOffset` on, which the caller promises is
  // where a line begins, with that line counted as `firstLine`: lines before the first AMO
  // line from there belong to no sample and are passed over, as at the file's start.
  SampleStream(const std::string& fileName, long long startOffset, long firstLine = 1);
  // The same over a file opened before (which must outlive the stream): every stream of
  // one OpenedFile reads one version of the file.
  explicit SampleStream(const OpenedFile& file, long long startOffset = 0, long firstLine = 1);

  // Reads the next sample, as LoadSample would load it from its list entry, into `sample`,
  // made new first (Sample::Clear: a sample reused from call to call keeps its memory).
  // False when no sample is left. Throws HystremError on a damaged file, with the file and
  // line where the reading failed.
  bool Next(Sample& sample);

  // Record number of the AMO line of the sample last read, as the first pass numbers it.
  long lineNumber() const { return lineNumber_; }
  // The import's figures of the sample last read, from its quality line; empty without
  // one, or when that line is not in the form the import writes (then
  // `damagedQualityLine` gives its line, else 0).
  const std::optional<ImportQuality>& quality() const { return quality_; }
  long damagedQualityLine() const { return damagedQualityLine_; }
  const std::string& path() const { return reader_.path(); }
  // Where the stream reads on: the file offset where the reading of the next sample's AMO
  // line began (its line start, past any NUL bytes there) and the line counted there. Once
  // Next gave false, where the readable content ended; before the first Next, where the
  // stream starts. A stream started there with that line reads the samples, and meets the
  // errors, that this one goes on to read.
  long long nextOffset() const { return nextOffset_; }
  long lineAt() const { return nextLine_; }
  // Once Next gave false: where the readable content ended (a Ctrl-Z before the end?).
  ReadEnd end() { return ReadEndOf(reader_); }

 private:
  ItemReader reader_;
  bool started_ = false;
  bool atSample_ = false;  // the first item of the next AMO line has been read
  long nextLine_ = 1;
  long long nextOffset_ = 0;
  long lineNumber_ = 0;
  std::optional<ImportQuality> quality_;
  long damagedQualityLine_ = 0;
};

}  // namespace hystrem
