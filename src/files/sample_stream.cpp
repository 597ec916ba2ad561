// The sample stream. Lines before the first AMO line belong to no sample and are passed
// over as the first pass passes them over; from there on each block is read by the same
// ReadSampleBlock as LoadSample's, which stops having taken the next AMO line's first item,
// so the next call goes on with that sample's header.

#include "files/sample_stream.h"

#include "files/sample_block.h"

namespace hystrem {

SampleStream::SampleStream(const std::string& fileName) : reader_(fileName) {}

SampleStream::SampleStream(const std::string& fileName, long long startOffset, long firstLine)
    : reader_(fileName, startOffset, firstLine),
      nextLine_(firstLine),
      nextOffset_(reader_.offset()) {}

SampleStream::SampleStream(const OpenedFile& file, long long startOffset, long firstLine)
    : reader_(file, startOffset, firstLine),
      nextLine_(firstLine),
      nextOffset_(reader_.offset()) {}

bool SampleStream::Next(Sample& sample) {
  if (!started_) {
    started_ = true;
    while (!reader_.atEnd()) {
      const long line = reader_.line();
      const long long offset = reader_.offset();
      const std::string key = LineKey(reader_.ReadItem(kFirstItemBytes));
      if (key == "AMO") {
        atSample_ = true;
        nextLine_ = line;
        nextOffset_ = offset;
        break;
      }
      if (!key.empty()) SkipRestOfLine(reader_);
    }
  }
  if (!atSample_) {
    nextLine_ = reader_.line();
    nextOffset_ = reader_.offset();
    return false;
  }

  sample.Clear();
  lineNumber_ = nextLine_;
  sample.name = ReadSampleName(reader_);
  ReadSampleHeaderTail(reader_, sample);
  const BlockEnd end = ReadSampleBlock(reader_, sample);
  atSample_ = end.atSample;
  nextLine_ = atSample_ ? end.sampleLine : reader_.line();
  nextOffset_ = atSample_ ? end.sampleOffset : reader_.offset();
  quality_.reset();
  damagedQualityLine_ = 0;
  if (end.hasQuality) {
    quality_ = ParseQualityLine(end.qualityText);
    if (!quality_) damagedQualityLine_ = end.qualityLine;
  }
  return true;
}

}  // namespace hystrem
