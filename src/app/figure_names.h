#pragma once
// File names for the figures of --plots: one per sample, made safe from any sample name
// and unique within the run.

#include <map>
#include <set>
#include <string>
#include <utility>

#include "analysis/analysis.h"
#include "display/figure.h"
#include "display/sample_figure.h"

namespace hystrem {

// A file name stem any common file system takes, from a sample's name (CP437 bytes):
// letters, digits, "-", "_" and "." are kept, accented letters lose their accents, every
// other byte becomes "_"; a leading "." becomes "_" (no hidden files), a name that is
// empty or only "_" after that becomes "sample", device names of DOS and Windows (CON,
// NUL, COM1, ..., with an ending such as NUL.txt too) get a "_" right behind the device
// name, and the stem is cut to 80 bytes.
std::string SafeFileStem(const std::string& cp437Name);

// Hands out stems unique within a run, compared ignoring case (figures may be copied to a
// case-blind file system): the safe stem, or with "_2", "_3", ... when it is taken.
class FigureNames {
 public:
  std::string Claim(const std::string& cp437Name);
  // The same stem every time for one key (an interactive run shows a sample again).
  std::string ClaimFor(long key, const std::string& cp437Name);

 private:
  std::set<std::string> taken_;  // lower-cased
  std::map<long, std::string> byKey_;
};

// What a sample's figure names beside its curves: the measurement file's name (without
// its folder), the high-field method as the table names it, and the doubts, their numbers
// cut to three significant digits.
SampleFigureInfo FigureInfoOf(const std::string& file, const SampleAnalysis& analysis);

// Writes the figures of --plots: DIR/STEM.svg (or .png), one per sample, each replaced in
// one step; the folder is made when it is missing. The figures are not synced one by one
// (two syncs a figure took most of a batch's time): Sync, or else the destructor, syncs
// the folder's file system once for all of them.
class SampleFigureWriter {
 public:
  SampleFigureWriter(std::string dir, FigureFormat format,
                     FigureResults results = FigureResults::Below)
      : dir_(std::move(dir)), format_(format), results_(results) {}
  ~SampleFigureWriter();
  SampleFigureWriter(const SampleFigureWriter&) = delete;
  SampleFigureWriter& operator=(const SampleFigureWriter&) = delete;

  // The figure of an analysed sample of `file`; gives the path written. A `key` of 0 or
  // more names the sample for a run that may show it again (its file is then replaced).
  // Throws HystremError naming the file or the folder; a symbolic link under the figure's
  // name is refused, not followed.
  std::string Write(const std::string& file, const Sample& sample, const SampleAnalysis& analysis,
                    long key = -1);
  // Puts the figures written since the last Sync on the disk; throws HystremError naming
  // the folder when the disk reports a failure.
  void Sync();

 private:
  std::string dir_;
  FigureFormat format_;
  FigureResults results_;
  FigureNames names_;
  bool dirReady_ = false;
  bool unsynced_ = false;
};

}  // namespace hystrem
