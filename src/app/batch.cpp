// The batch run: every sample of each measurement file named, file after file, in file
// order, analysed exactly as the pages would analyse it if every sample were marked and
// shown in turn (one AnalysisState carried from sample to sample, a new one for each
// file), and formed into one table row as soon as it is analysed (the rows reach standard
// output in large blocks).
//
// How the pieces meet: each file name is formed as for the interactive run; a SampleStream
// reads the file once, sequentially, holding only the sample in hand; each sample goes
// through AnalyseSample, then to the table writer (CSV, JSON or the MagIC specimens table),
// to the figure writer of --plots, and, when asked for, into the Day plot's points and the
// parameter sets that --save records. A file of 1 MB or more (without --plots) is read on
// several threads instead, by RunParallelFile, which hands on the same outputs in the same
// order (see parallel_batch.h). --save ends each file as key F would: once the whole
// file was read, its records are merged into it, with any still waiting for it in the
// ResultsFile, by the same atomic write-back. The Day plot of all files is written after
// the last one.
//
// A damaged file stops the run with the error the interactive run gives for it (file and
// line). The rows already written stay on standard output and the run says where it
// stopped; nothing of that file is saved and no Day plot is written, because either would
// hold only part of the file. That is why --save keeps a file's parameter sets (a name and
// twelve numbers a sample) until the whole file has been read, and then merges them
// directly: a run that stops leaves no records in the ResultsFile that a later run would
// merge a second time. Files before the damaged one are saved, as their own runs would be.

#include "app/batch.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <set>
#include <ostream>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "app/figure_names.h"
#include "app/import_command.h"
#include "app/exit_status.h"
#include "app/magic_contribution.h"
#include "app/magic_export.h"
#include "app/parallel_batch.h"
#include "app/table_writers.h"
#include "app/write_back_notes.h"
#include "display/day_plot.h"
#include "files/importers.h"
#include "files/results_file.h"
#include "files/sample_stream.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"
#include "text/number_text.h"

#ifndef HYSTREM_VERSION
#define HYSTREM_VERSION "unknown"
#endif

namespace hystrem {

namespace {

constexpr long kProgressEvery = 100;

// A file smaller than this is read on one thread: starting the workers would cost more
// than they save.
constexpr long long kThreadsFromBytes = 1024 * 1024;

// The threads of the batch: --jobs, or the cores this process may run on.
unsigned BatchJobs(const CommandLine& line) {
  if (line.jobs > 0) return line.jobs;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cpus)));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

// Whether the file is read on several threads. The figures of --plots are written in file
// order on one thread (their names depend on the ones written before).
bool UsesThreads(const CommandLine& line, const OpenedFile& file, bool figures) {
  if (figures || BatchJobs(line) < 2) return false;
  const long long from = line.threadsFromBytes >= 0 ? line.threadsFromBytes : kThreadsFromBytes;
  return file.stamp().size >= from;
}

ParallelBatchOptions ParallelOptionsOf(const CommandLine& line) {
  ParallelBatchOptions options;
  options.jobs = BatchJobs(line);
  if (line.rangeBytes > 0) options.rangeBytes = line.rangeBytes;
  if (line.aheadBytes > 0) options.aheadBytes = line.aheadBytes;
  return options;
}

// Progress goes to a terminal only: a log file or a pipe gets nothing extra.
bool ShowsProgress(const std::ostream& err) {
  return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

int UsageError(std::ostream& err, const std::string& message) {
  err << "hystrem: " << message << "\n"
      << "Try 'hystrem --help'.\n";
  return kExitUsage;
}

// Writes the Day plot after the last file, or says why there is none; the points it
// cannot place are named on standard error.
void WriteDayPlotOf(const CommandLine& line, const std::vector<DayPoint>& points,
                    const std::vector<std::string>& files, std::ostream& err) {
  DayPlotOptions options;
  options.logAxes = line.dayPlotLog;
  options.labels = line.dayPlotLabels;
  options.mixing = line.dayPlotMixing;
  options.values = line.dayPlotSaturated ? DayPlotValues::Saturated : DayPlotValues::Total;
  options.source = DayPlotSource(files);
  int plottable = 0;
  for (const DayPoint& p : points) {
    if (DayPointPlottable(p, options.logAxes)) {
      ++plottable;
      continue;
    }
    const bool physical = std::isfinite(p.hcrHc.value) && std::isfinite(p.mrsMs.value) &&
                          p.hcrHc.value >= 0 && p.mrsMs.value >= 0;
    err << "hystrem: " << line.dayPlot << ": " << p.file << ": " << Cp437ToUtf8(p.name)
        << " left out (Hcr/Hc " << NumberText(p.hcrHc.value) << ", Mrs/Ms "
        << NumberText(p.mrsMs.value)
        << (physical ? "): a ratio of 0 has no place on log axes\n"
                     : "): a ratio below 0 or not finite has no physical meaning\n");
  }
  if (plottable == 0) {
    err << "hystrem: " << line.dayPlot << ": no sample has both ratios"
        << (points.empty() ? "" : " in the physical range") << "; no Day plot was written\n";
    return;
  }
  WriteDayPlot(line.dayPlot, points, options);
}


// An instrument file as --import would write it, in a file in memory named as the file:
// its warnings and the readers' summary go to standard error. The names of its samples
// without a mass (written with 1 g) are added to `massless`.
std::unique_ptr<OpenedFile> ImportInMemory(const CommandLine& line, const std::string& path,
                                           std::ostream& err, std::set<std::string>& massless) {
  const PreparedImport prepared = PrepareImport(line, {path}, err);
  for (const auto& w : prepared.warnings) err << "hystrem: warning: " << WarningText(w) << "\n";
  std::string content;
  for (const auto& sample : prepared.samples) {
    if (!sample.massKnown) massless.insert(sample.name);
    for (const auto& w : sample.warnings) err << "hystrem: warning: " << WarningText(w) << "\n";
    content += MeasurementBlockText(sample);
  }
  for (const auto& text : prepared.summary) err << "hystrem: " << text << "\n";
  return std::make_unique<OpenedFile>(path, content);
}

}  // namespace

std::string DayPlotSource(const std::vector<std::string>& files) {
  constexpr std::size_t kMostCharacters = 44;
  std::string text = FileNameOf(files.front());
  if (files.size() > 1) text = std::to_string(files.size()) + " files (" + text + ", ...)";
  if (text.size() > kMostCharacters) {
    std::size_t cut = kMostCharacters - 3;
    // Never inside a UTF-8 sequence: the title must stay valid text.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "...";
  }
  return text;
}

int RunBatch(const CommandLine& line, std::ostream& out, std::ostream& err) {
  std::vector<std::string> tails;
  for (const std::string& file : line.files) {
    const std::string tail = FormCommandTail({file});
    if (tail.empty()) return UsageError(err, "--batch: an empty file name");
    tails.push_back(tail);
  }
  if (tails.empty()) return UsageError(err, "--batch needs a measurement file");
  // The arguments that are instrument files (named as given), each imported in memory
  // with the import's options; empty for a measurement file.
  std::vector<std::string> instruments;
  for (const std::string& file : line.files) {
    const Importer* format = RecognisedImporterOfFile(file);
    if (format != nullptr && line.save) {
      return UsageError(err, "--save writes into measurement files, and " + file + " is " +
                                 format->kind + ": import it first (--import OUT.VSM " +
                                 file + ")");
    }
    instruments.push_back(format != nullptr ? file : std::string());
  }
  FigureFormat plotFormat = FigureFormat::Svg;
  if (!line.dayPlot.empty() && !DayPlotFormatOf(line.dayPlot, plotFormat)) {
    return UsageError(err,
                      "--day-plot needs a file name ending in .svg, .png or .pdf, not " + line.dayPlot);
  }
  if (line.dayPlot.empty() &&
      (line.dayPlotLog || line.dayPlotLabels || line.dayPlotMixing || line.dayPlotValuesGiven ||
       line.dayPlotBcrGiven)) {
    return UsageError(err,
                      "--day-plot-log, --day-plot-labels, --day-plot-mixing, "
                      "--day-plot-values and --day-plot-bcr go with --day-plot OUT.svg or "
                      "OUT.png");
  }
  if (line.units && line.format != "csv") return UsageError(err, "--units goes with the CSV table");

  std::unique_ptr<BatchTableWriter> writer;
  if (line.format == "json") {
    writer = MakeJsonWriter(out);
  } else if (line.format == "magic") {
    writer = MakeMagicSpecimensWriter(out, line.analysis);
    if (!writer) {
      err << "hystrem: --format magic is not available in this build\n";
      return kExitError;
    }
  } else {
    writer = MakeCsvWriter(out, line.units);
  }
  // The contribution keeps every measured point: its samples are read on one thread, in
  // file order, as the figures are.
  std::unique_ptr<MagicContribution> magic;
  if (!line.magicMeta.empty() && line.magicDir.empty()) {
    return UsageError(err, "--magic-meta goes with --magic DIR");
  }
  if (!line.magicDir.empty()) {
    MagicMetaFile meta;
    try {
      if (!line.magicMeta.empty()) meta = ReadMagicMeta(line.magicMeta);
    } catch (const std::exception& e) {
      err << "hystrem: " << e.what() << "\n";
      return kExitError;
    }
    magic = std::make_unique<MagicContribution>(line.analysis, HYSTREM_VERSION, std::move(meta));
  }
  std::unique_ptr<SampleFigureWriter> figures;
  if (!line.plotsDir.empty()) {
    figures = std::make_unique<SampleFigureWriter>(
        line.plotsDir, line.plotFormat, line.plotResults);
  }

  const bool progress = ShowsProgress(err);
  bool progressShown = false;
  const auto endProgressLine = [&] {
    if (progressShown) err << "\n";
    progressShown = false;
  };

  // Where the run is, for what an error message must add.
  enum class Phase { Reading, WritingBack, Plotting };
  Phase phase = Phase::Reading;
  long analysed = 0;
  std::vector<std::string> files;  // as found, in order; the last one is the file in hand
  std::vector<std::string> savedFiles;
  std::vector<DayPoint> points;
  // A table cut short by a full disk or a closed output must not pass for a whole one.
  const auto checkOutput = [&out] {
    if (!out) throw HystremError("", 0, "cannot write the table to standard output");
  };
  BatchSampleWork work;
  work.options = &line.analysis;
  work.table = writer.get();
  work.save = line.save;
  work.dayPlot = !line.dayPlot.empty();
  work.dayPlotSaturated = line.dayPlotSaturated;
  work.dayPlotBcr = line.dayPlotBcr;
  try {
    // No output may replace an input: every file is known before the first row.
    for (const std::string& tail : tails) {
      ProtectMeasurementFile(FindCaseBlind(MeasurementFileNameFor(tail)));
    }
    if (!line.dayPlot.empty()) CheckNotAnInput(line.dayPlot);
    if (line.save) EnsureResultsFile();
    // Each file as its own batch run would take it: its own state from sample to sample,
    // and its saved records merged into it once the whole file was read.
    for (std::size_t k = 0; k < tails.size(); ++k) {
      phase = Phase::Reading;
      std::unique_ptr<OpenedFile> openedFile;
      if (!instruments[k].empty()) {
        files.push_back(instruments[k]);
        std::set<std::string> massless;
        openedFile = ImportInMemory(line, instruments[k], err, massless);
        if (magic) magic->SetMassless(std::move(massless));
      } else {
        files.push_back(FindCaseBlind(MeasurementFileNameFor(tails[k])));
        if (magic) magic->SetMassless({});
      }
      const std::string fileName = files.back();
      if (line.save) TellPendingRecords(err, fileName);
      std::vector<ParameterSet> saved;
      // Each sample's outputs, in file order, whichever thread formed them.
      const auto take = [&](BatchSampleOutput& sample) {
        if (line.save) saved.push_back(std::move(sample.record));
        if (sample.hasPoint) points.push_back(std::move(sample.point));
        if (sample.damagedQualityLine > 0) {
          err << "hystrem: warning: " << fileName << ": line " << sample.damagedQualityLine
              << ": the " << kQualityKeyword
              << " line is not in the form the import writes: its figures are left out of the "
                 "table\n";
        }
        writer->WriteFormatted(sample.row, 1);
        checkOutput();
        ++analysed;
        if (progress && analysed % kProgressEvery == 0) {
          err << "\rhystrem: " << analysed << " samples analysed" << std::flush;
          progressShown = true;
        }
      };
      // The file is opened once, and every reading of it reads that one file; the save
      // merges into it only while the name still holds it as it was read.
      if (!openedFile) openedFile = std::make_unique<OpenedFile>(fileName);
      const OpenedFile& opened = *openedFile;
      ReadEnd end;
      if (UsesThreads(line, opened, figures != nullptr || magic != nullptr)) {
        end = RunParallelFile(opened, work, writer->RowsWritten(), ParallelOptionsOf(line),
                              take);
      } else {
        SampleStream stream(opened);
        AnalysisState state;
        Sample sample;
        BatchSample row;
        BatchSampleOutput output;
        Sample measured;
        while (stream.Next(sample)) {
          if (magic) measured = sample;
          const SampleAnalysis analysis = AnalyseSample(sample, state, line.analysis);
          if (figures) figures->Write(fileName, sample, analysis);
          if (magic) magic->Add(fileName, measured, analysis, stream.quality());
          FormSampleOutput(work, fileName, sample, analysis, state, stream.quality(),
                           stream.damagedQualityLine(), writer->RowsWritten(), row, output);
          take(output);
        }
        end = stream.end();
      }
      // The file's rows reach the table before anything after them is said or saved: an
      // output that refuses them stops the run in this file, before its write-back, as it
      // would have stopped at the first refused row.
      writer->Flush();
      checkOutput();
      // Written in place while it was read, the file may have given some rows of its old
      // content and some of its new.
      if (opened.StampNow() != opened.stamp()) {
        throw HystremError(fileName, 0,
                           line.save ? kChangedWhileRead : "the file changed while it was read");
      }
      if (end.hidesData) {
        endProgressLine();
        err << "hystrem: " << UnreadTailWarning(fileName, end) << "\n";
      }
      if (line.save) {
        // The batch's records go straight into the file with those still pending for it;
        // they never wait in the ResultsFile, so a failed or killed run leaves nothing there
        // that a second try would merge twice.
        phase = Phase::WritingBack;
        TellWriteBack(err, fileName, WriteBackResults(fileName, saved, &opened.stamp()));
        savedFiles.push_back(fileName);
      }
    }
    writer->Finish();
    checkOutput();
    if (progressShown) err << "\rhystrem: " << analysed << " samples analysed";
    endProgressLine();

    phase = Phase::Plotting;
    if (figures) figures->Sync();
    if (magic) magic->Write(line.magicDir, err);
    if (!line.dayPlot.empty()) WriteDayPlotOf(line, points, files, err);
    return kExitOk;
  } catch (const std::exception& e) {
    writer->Flush();  // the rows written so far stay on standard output
    endProgressLine();
    err << "hystrem: "
        << (dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what())
        << "\n";
    if (phase == Phase::Reading) {
      err << "hystrem: the batch run stopped after " << analysed
          << (analysed == 1 ? " sample" : " samples");
      if (tails.size() > 1) {
        err << ", in file " << files.size() << " of " << tails.size() << " (" << files.back()
            << ")";
      }
      // A full disk or a closed output may have taken fewer rows than were analysed.
      const auto delivered = static_cast<long>(writer->RowsDelivered());
      if (analysed > 0 && delivered >= analysed) {
        err << "; the table holds only those";
      } else if (analysed > 0 && delivered == 0) {
        err << "; no row reached the table";
      } else if (analysed > 0) {
        err << "; only the first " << delivered << (delivered == 1 ? " row" : " rows")
            << " reached the table";
      }
      if (line.save) {
        if (savedFiles.empty()) {
          err << "; nothing was saved";
        } else {
          err << "; the files before it were saved, nothing of this one";
        }
      }
      if (!line.dayPlot.empty()) err << "; no Day plot was written";
      err << "\n";
    } else if (phase == Phase::WritingBack) {
      // A refusal, a read-only disk or a folder one may not write stays so: another try
      // gives the same error.
      const std::string what = e.what();
      const bool lasting = what.find("Refused") != std::string::npos ||
                           what.find(": Read-only file system") != std::string::npos ||
                           what.find(": Permission denied") != std::string::npos;
      const char* again = lasting ? "" : " (run it again)";
      if (tails.size() == 1) {
        err << "hystrem: nothing of this batch run was saved" << again << "\n";
      } else {
        err << "hystrem: nothing of " << files.back() << " was saved" << again
            << (savedFiles.empty() ? "" : "; the files before it were saved") << "\n";
      }
    }
    // Nothing of the file in hand is in the ResultsFile before its save, nor after a save
    // that failed: an empty one that the run created goes again, and records an earlier run
    // left stay.
    if (line.save) {
      try {
        RemoveScratchFiles();
      } catch (const HystremError&) {
        // The first error is the one to report.
      }
    }
    return kExitError;
  }
}

}  // namespace hystrem
