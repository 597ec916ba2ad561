#pragma once
// The measurement file: the first pass that lists the samples and the loading of one
// sample's block (AMO header, REM and HIS points).

#include <string>
#include <vector>

#include "analysis/curves/sample.h"

namespace hystrem {

class ItemReader;
class OpenedFile;

// Where the reading of a whole file ended: at its physical end, or at a Ctrl-Z before it.
struct ReadEnd {
  bool ctrlZ = false;
  long line = 0;            // the line of the Ctrl-Z
  long long offset = 0;     // its byte offset
  long long bytesAfter = 0; // bytes behind it, up to the physical end
  bool hidesData = false;   // anything but Ctrl-Z, NUL, blanks and line ends behind it
};

// Lists every AMO line in file order, all unmarked; `end`, when given, says where the
// readable content ended.
SampleList BuildSampleList(const std::string& fileName, ReadEnd* end = nullptr);
SampleList BuildSampleList(const OpenedFile& file, ReadEnd* end = nullptr);

// Where each entry of `listed` stands in `now`, a list of the same file read again: the
// index in `now` of the entry with the same name and the same place among the entries of
// that name (the second "S1" is the second "S1"), or -1 when `now` has no such entry.
std::vector<int> FindEntriesAgain(const SampleList& listed, const SampleList& now);

// The end of a reader that has reached the end of the readable content.
ReadEnd ReadEndOf(ItemReader& reader);

// The warning for a Ctrl-Z that hides data behind it, naming the file and line.
std::string UnreadTailWarning(const std::string& fileName, const ReadEnd& end);

// Reopens the file, skips to the entry's AMO line and reads the sample's block.
Sample LoadSample(const std::string& fileName, const SampleEntry& entry);
Sample LoadSample(const OpenedFile& file, const SampleEntry& entry);

}  // namespace hystrem
