// The parallel batch of one file. Why its results are the sequential ones:
//
// A sample's reading depends only on the bytes from its AMO line on: a SampleStream started
// at the line where the sequential stream finds a sample reads the same samples from there,
// and meets the same errors. So a range's samples are the sequential ones once the true
// reading (the pass in file order) arrives at one of their AMO lines; before that the range
// may have started inside a quoted item or a line the true reading takes otherwise, and its
// samples are not used: the pass reads on sequentially until it meets one of them.
//
// A sample's analysis depends only on the sample and the carried values it reads before
// writing them (everything else it reads it computed itself). The worker records those
// reads; the pass compares the values read with the true ones, bit for bit. When they are
// the same, the sample's results are the sequential ones and the true state after it is the
// true state with the values the sample wrote; otherwise the pass reads the sample again and
// analyses it from the true state, which gives the sequential results by definition.
//
// Every reading, the workers' and the pass's, reads the one descriptor the batch opened
// (pread at offsets of its own): a file replaced under its name while the run reads it (a
// finish or an import in another run renames a new content over it) is read as it was.
//
// Line numbers: a worker counts lines from 1 at its range's start; once the pass knows the
// true line of one of its samples, the difference carries over to the range's other lines.
//
// Each worker allocates from its own arena (glibc gives each thread one) and reuses its
// buffers from sample to sample and range to range: the slots that hold a range's results
// keep their capacity.

#include "app/parallel_batch.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/magic_export.h"
#include "files/range_start.h"
#include "analysis/curves/result_registry.h"
#include "files/sample_stream.h"
#include "platform/error.h"

namespace hystrem {

bool DayPointOf(const std::string& file, const std::string& name, const SampleAnalysis& analysis,
                bool saturated, DayPlotBcr bcr, DayPoint& point) {
  point.file = file;
  point.name = name;
  point.bcrFromLoop = false;
  const auto fromLoop = [&] {
    const MagicRatios ratios = LoopBcrRatios(analysis);
    if (!ratios.mrsMs.shown || !ratios.hcrHc.shown) return false;
    point.hcrHc = ratios.hcrHc;
    point.mrsMs = ratios.mrsMs;
    point.bcrFromLoop = true;
    return true;
  };
  if (bcr == DayPlotBcr::Loop) return fromLoop();
  const bool fallBack = bcr == DayPlotBcr::Both;
  if (saturated) {
    // The page's ratios of the saturated fraction, as the registry reads them.
    static const ResultQuantity& hcrHc = ResultQuantityNamed("hcr_hc_sat");
    static const ResultQuantity& mrsMs = ResultQuantityNamed("mrs_ms_sat");
    if (!analysis.hysteresis.present || !mrsMs.read(analysis).shown ||
        !hcrHc.read(analysis).shown) {
      return fallBack && fromLoop();
    }
    point.hcrHc = hcrHc.read(analysis);
    point.mrsMs = mrsMs.read(analysis);
    return true;
  }
  const MagicRatios ratios = MagicTableRatios(analysis);
  if (!ratios.mrsMs.shown || !ratios.hcrHc.shown) return fallBack && fromLoop();
  point.hcrHc = ratios.hcrHc;
  point.mrsMs = ratios.mrsMs;
  return true;
}

void FormSampleOutput(const BatchSampleWork& work, const std::string& fileName,
                      const Sample& sample, const SampleAnalysis& analysis,
                      const AnalysisState& state, const std::optional<ImportQuality>& quality,
                      long damagedQualityLine, std::size_t rowIndex, BatchSample& row,
                      BatchSampleOutput& out) {
  // The record key G would save on this sample's page: it reads the decimal counts in the
  // state as this sample left them.
  if (work.save) out.record = MakeParameterSet(sample, analysis, state);
  out.hasPoint =
      work.dayPlot && DayPointOf(fileName, sample.name, analysis, work.dayPlotSaturated,
                                      work.dayPlotBcr, out.point);
  out.damagedQualityLine = damagedQualityLine;
  row.file = fileName;
  row.name = sample.name;
  row.mass = sample.mass;
  row.note = sample.note;
  row.analysis = analysis;
  row.quality = quality;
  out.rowIndex = rowIndex;
  out.row.clear();
  work.table->FormatRow(row, rowIndex, out.row);
}

namespace {

// The opened file as a stream that FindRangeStart seeks in and reads; its reads go to the
// descriptor at the stream's own offset.
class OpenedFileBuffer : public std::streambuf {
 public:
  explicit OpenedFileBuffer(const OpenedFile& file) : file_(file) {}

 protected:
  int_type underflow() override {
    std::size_t got = 0;
    try {
      got = file_.ReadAt(offset_, buffer_, sizeof buffer_);
    } catch (const HystremError&) {
      return traits_type::eof();  // the workers meet the error again, and the pass reports it
    }
    if (got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    offset_ += static_cast<long long>(got);
    return traits_type::to_int_type(buffer_[0]);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (dir == std::ios_base::end) return pos_type(off_type(-1));
    const long long at =
        dir == std::ios_base::cur ? offset_ - static_cast<long long>(egptr() - gptr()) + off : off;
    if (at < 0) return pos_type(off_type(-1));
    offset_ = at;
    setg(buffer_, buffer_, buffer_);
    return pos_type(at);
  }
  pos_type seekpos(pos_type at, std::ios_base::openmode which) override {
    return seekoff(off_type(at), std::ios_base::beg, which);
  }

 private:
  const OpenedFile& file_;
  long long offset_ = 0;  // of the byte after the buffer's
  char buffer_[16 * 1024];  // a range start is mostly within its first few kB
};

struct RangeSample {
  long long offset = -1;  // of its AMO line; -1 when not known
  long line = 0;          // of its AMO line, counted from the range's start
  long long nextOffset = 0;  // where the stream read on after it (nextOffset, lineAt)
  long nextLine = 0;
  AnalysisState before;  // the state the worker analysed it from
  AnalysisState after;   // after it, with the record of its reads and writes
  BatchSampleOutput output;
};

enum class RangeEnd { Range, File, Error };

struct RangeSlot {
  std::size_t index = 0;  // the range it holds
  bool ready = false;
  std::vector<RangeSample> samples;  // the first `count` are this range's
  std::size_t count = 0;
  RangeEnd end = RangeEnd::Error;
  long long endOffset = 0;  // with RangeEnd::Range: where the next range's first sample is
  long endLine = 0;
  ReadEnd readEnd;  // with RangeEnd::File
};

class ParallelFile {
 public:
  ParallelFile(const OpenedFile& file, const BatchSampleWork& work, std::size_t firstRow,
               const ParallelBatchOptions& options)
      : file_(file), fileName_(file.path()), work_(work), firstRow_(firstRow) {
    const long long size = file.stamp().size;
    const unsigned jobs = std::max(1U, options.jobs);
    // Ranges of a fixed size, whatever the file's: the results held at once are those of
    // the ranges in the slots, so the memory of a batch does not grow with its file.
    rangeBytes_ = std::max<long long>(1, options.rangeBytes);
    ranges_ = static_cast<std::size_t>(std::max<long long>(1, (size + rangeBytes_ - 1) /
                                                                  rangeBytes_));
    // The ranges in hand at once: about aheadBytes of the file (their rows and records are
    // held until the pass takes them). A thread has at least four of them, so that the
    // others go on while the pass waits for one whose worker the system set aside for a
    // while; more threads would only wait for slots (and each holds buffers of its own).
    const auto most =
        static_cast<std::size_t>(std::max<long long>(4, options.aheadBytes / rangeBytes_));
    slots_.resize(std::min(ranges_, most));
    const std::size_t threads = std::min<std::size_t>({jobs, ranges_, most / 4});
#ifdef __GLIBC__
    // Each thread allocates from an arena of its own; grown a few kB at a time, the arenas'
    // growth (a change of the memory map, which stops every thread's page faults) takes
    // more than the work at the start. Grown 8 MB at a time (address space, not memory
    // used), they grow a few times.
    mallopt(M_TOP_PAD, 8 * 1024 * 1024);
#endif
    // The workers start at once; while they start, the pass reads on by itself.
    try {
      for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The system would start no more threads: the ones started do the work (with none,
      // the pass reads the whole file itself).
    }
  }
  ~ParallelFile() { Stop(); }
  ParallelFile(const ParallelFile&) = delete;
  ParallelFile& operator=(const ParallelFile&) = delete;

  ReadEnd Run(const std::function<void(BatchSampleOutput&)>& take);

 private:
  // A range holds the samples whose AMO line lies in its share of the file's bytes; the
  // last one reads on to the file's end.
  long long RangeEndOf(std::size_t range) const {
    return range + 1 < ranges_ ? static_cast<long long>(range + 1) * rangeBytes_ : LLONG_MAX;
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  void Work() {
    Sample sample;
    BatchSample row;
    std::size_t range = 0;
    while (Claim(range, true)) Process(range, sample, row);
  }

  // Takes the next range no thread has taken, when its slot is free; with `wait`, waits
  // for that. False when there is none (or the work stops).
  bool Claim(std::size_t& range, bool wait) {
    std::unique_lock lock(mutex_);
    const auto free = [this] {
      return stop_ || next_ >= ranges_ || next_ < taken_ + slots_.size();
    };
    if (wait) {
      work_cv_.wait(lock, free);
    } else if (!free()) {
      return false;
    }
    if (stop_ || next_ >= ranges_) return false;
    range = next_++;
    return true;
  }

  void Process(std::size_t range, Sample& sample, BatchSample& row) {
    RangeSlot& slot = slots_[range % slots_.size()];
    ReadRange(range, slot, sample, row);
    {
      const std::lock_guard lock(mutex_);
      slot.index = range;
      slot.ready = true;
    }
    done_cv_.notify_all();
  }

  // The samples whose AMO line lies in the range, each analysed from the state the one
  // before it left (a fresh one for the first), up to the range's end or a read error.
  // The first one starts at a line that looks like an AMO line in the range's share; a
  // share without one holds no sample (the pass reads on through it).
  void ReadRange(std::size_t range, RangeSlot& slot, Sample& sample, BatchSample& row) {
    const long long end = RangeEndOf(range);
    slot.count = 0;
    slot.end = RangeEnd::Error;
    try {
      long long start = 0;
      if (range > 0) {
        OpenedFileBuffer buffer(file_);
        std::istream in(&buffer);
        start = FindRangeStart(in, static_cast<long long>(range) * rangeBytes_,
                               std::min(end, file_.stamp().size));
        if (start < 0) {
          slot.end = RangeEnd::Range;
          slot.endOffset = end;
          slot.endLine = 1;
          return;
        }
      }
      SampleStream stream(file_, start, 1);
      AnalysisState state;
      for (;;) {
        const long long at = stream.nextOffset();
        if (slot.count > 0 && at >= end) {
          slot.end = RangeEnd::Range;
          slot.endOffset = at;
          slot.endLine = stream.lineAt();
          return;
        }
        if (!stream.Next(sample)) {
          slot.end = RangeEnd::File;
          slot.readEnd = stream.end();
          return;
        }
        if (slot.count == slot.samples.size()) slot.samples.emplace_back();
        RangeSample& s = slot.samples[slot.count];
        // The first sample's AMO line is known only when it is the range's first line.
        s.offset = slot.count > 0 || stream.lineNumber() == 1 ? at : -1;
        s.line = stream.lineNumber();
        s.nextOffset = stream.nextOffset();
        s.nextLine = stream.lineAt();
        state.ClearRecord();
        s.before = state;
        const SampleAnalysis analysis = AnalyseSample(sample, state, *work_.options);
        // Row 0 opens the table; a later range's first sample is taken for a later row, and
        // the pass forms the row again if it is the table's first after all.
        const std::size_t rowIndex = firstRow_ + slot.count + (range == 0 ? 0 : 1);
        FormSampleOutput(work_, fileName_, sample, analysis, state, stream.quality(),
                         stream.damagedQualityLine(), rowIndex, row, s.output);
        s.after = state;
        ++slot.count;
      }
    } catch (...) {
      // The pass reads on from the last sample sequentially, and meets the error itself.
      slot.end = RangeEnd::Error;
    }
  }

  RangeSlot* Ready(std::size_t range) {
    RangeSlot& slot = slots_[range % slots_.size()];
    const std::lock_guard lock(mutex_);
    return slot.ready && slot.index == range ? &slot : nullptr;
  }

  RangeSlot& Wait(std::size_t range) {
    RangeSlot& slot = slots_[range % slots_.size()];
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [&] { return slot.ready && slot.index == range; });
    return slot;
  }

  void Release(std::size_t range) {
    {
      const std::lock_guard lock(mutex_);
      slots_[range % slots_.size()].ready = false;
      taken_ = range + 1;
    }
    work_cv_.notify_all();
  }

  const OpenedFile& file_;
  const std::string& fileName_;
  const BatchSampleWork& work_;
  const std::size_t firstRow_;
  long long rangeBytes_ = 1;
  std::size_t ranges_ = 1;
  std::vector<RangeSlot> slots_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_cv_, done_cv_;
  std::size_t next_ = 0;   // the next range a worker takes
  std::size_t taken_ = 0;  // ranges the pass is done with
  bool stop_ = false;
};

ReadEnd ParallelFile::Run(const std::function<void(BatchSampleOutput&)>& take) {
  AnalysisState truth;
  // Where the true reading goes on: the offset and line of the next sample's AMO line (or
  // of the end of the readable content).
  long long offset = 0;
  long line = 1;
  std::size_t rows = firstRow_;
  std::optional<SampleStream> sequential;  // the true reading, where no range is in step
  Sample sample;
  BatchSample row;
  BatchSampleOutput output;

  // The next sample of the true reading, read and analysed on this thread; false at the end.
  const auto readOn = [&]() {
    if (!sequential) sequential.emplace(file_, offset, line);
    if (!sequential->Next(sample)) return false;
    const SampleAnalysis analysis = AnalyseSample(sample, truth, *work_.options);
    FormSampleOutput(work_, fileName_, sample, analysis, truth, sequential->quality(),
                     sequential->damagedQualityLine(), rows, row, output);
    ++rows;
    take(output);
    offset = sequential->nextOffset();
    line = sequential->lineAt();
    return true;
  };

  for (std::size_t range = 0; range < ranges_ && !workers_.empty(); ++range) {
    // While the range is not done, the pass works too: on a range no worker has taken, else
    // by reading on itself (as far as the range goes), so that a worker the system set
    // aside holds up nothing.
    RangeSlot* done = Ready(range);
    while (done == nullptr) {
      if (std::size_t other = 0; Claim(other, false)) {
        Process(other, sample, row);
      } else if (offset < RangeEndOf(range)) {
        if (!readOn()) return sequential->end();
      } else {
        break;
      }
      done = Ready(range);
    }
    RangeSlot& slot = done != nullptr ? *done : Wait(range);
    // The first range's samples are the true reading's from its start, unless the pass read
    // some of them itself; any other range's from a sample the true reading arrives at.
    const bool fromStart = range == 0 && !sequential;
    std::size_t first = 0;  // the first sample in step with the true reading
    if (!fromStart) {
      const auto inStep = [&] {
        for (first = 0; first < slot.count; ++first) {
          if (slot.samples[first].offset == offset) return true;
          if (slot.samples[first].offset > offset) break;
        }
        return false;
      };
      bool found = inStep();
      while (!found && offset < RangeEndOf(range)) {
        if (!readOn()) return sequential->end();
        found = inStep();
      }
      if (!found) {
        Release(range);
        continue;
      }
      sequential.reset();
    }
    // The range's lines counted from its start, turned into the file's.
    const long shift = fromStart ? 0 : line - slot.samples[first].line;
    for (std::size_t i = first; i < slot.count; ++i) {
      RangeSample& s = slot.samples[i];
      const bool rowSame = (s.output.rowIndex == 0) == (rows == 0);
      if (rowSame && SameReads(s.before, s.after, truth)) {
        TakeWritten(truth, s.after);
        if (s.output.damagedQualityLine > 0) s.output.damagedQualityLine += shift;
        s.output.rowIndex = rows++;
        take(s.output);
      } else {
        // Analysed from another state than the true one: read and analysed again.
        const bool known = s.offset >= 0;
        SampleStream again(file_, known ? s.offset : 0, known ? s.line + shift : 1);
        again.Next(sample);
        const SampleAnalysis analysis = AnalyseSample(sample, truth, *work_.options);
        FormSampleOutput(work_, fileName_, sample, analysis, truth, again.quality(),
                         again.damagedQualityLine(), rows, row, output);
        ++rows;
        take(output);
      }
      offset = s.nextOffset;
      line = s.nextLine + shift;
    }
    const RangeEnd end = slot.end;
    ReadEnd readEnd = slot.readEnd;
    if (end == RangeEnd::Range) {
      offset = slot.endOffset;
      line = slot.endLine + shift;
    }
    Release(range);
    if (end == RangeEnd::File) {
      if (readEnd.line > 0) readEnd.line += shift;
      return readEnd;
    }
    if (end == RangeEnd::Error) {
      // The true reading meets the error (or whatever the worker could not read) itself.
      while (readOn()) {
      }
      return sequential->end();
    }
  }
  // Only without workers: the last range ends at the file's end or an error.
  while (readOn()) {
  }
  return sequential->end();
}

}  // namespace

ReadEnd RunParallelFile(const OpenedFile& file, const BatchSampleWork& work,
                        std::size_t firstRow, const ParallelBatchOptions& options,
                        const std::function<void(BatchSampleOutput&)>& take) {
  ParallelFile parallel(file, work, firstRow, options);
  return parallel.Run(take);
}

}  // namespace hystrem
