// Fuzz target: any bytes as a measurement file, through everything a run does with it on
// screen. The first pass lists the samples, the selection screen draws its pages, and every
// sample is loaded, analysed and drawn on an analysis page in turn, with the analysis state
// carried from sample to sample as in a run where all are marked. The batch's stream reads
// the samples once more, with their import quality lines.
//
// The defined outcomes are a result or a HystremError naming the file and line; any other
// exception, a crash, a sanitizer report or a hang is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/analysis.h"
#include "display/analysis_page.h"
#include "display/selection_screen.h"
#include "files/measurement_file.h"
#include "files/sample_stream.h"
#include "fuzz/fuzz_input.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hystrem;
  fuzzing::WriteInput(data, size);
  const std::string& path = fuzzing::InputPath();

  SampleList list;
  try {
    list = BuildSampleList(path);
  } catch (const HystremError&) {
    return 0;
  }

  // Both high-field methods are reached, one per input, without reading a byte of it.
  AnalysisOptions options;
  if (size % 2 == 1) options.highField = HighFieldMethod::Fit;

  Console console;
  const auto keys = MakeScriptFrontend("PGUP,DOWN,RIGHT,ENTER,PGDN,ENTER,C");
  RunSelectionScreen(console, *keys, list);
  EnterAnalysisMode(console);
  AnalysisState state;
  for (const SampleEntry& entry : list.entries) {
    try {
      Sample sample = LoadSample(path, entry);
      BeginSamplePage(console);
      const SampleAnalysis analysis = AnalyseSample(sample, state, options);
      DrawSamplePage(console, sample, analysis);
      const ParameterSet saved = MakeParameterSet(sample, analysis, state);
      (void)saved;
    } catch (const HystremError&) {
      // A damaged block ends that display; the next sample is loaded on its own.
    }
  }
  try {
    SampleStream stream(path);
    Sample sample;
    while (stream.Next(sample)) {
      if (stream.quality() && stream.damagedQualityLine() != 0) std::abort();
    }
  } catch (const HystremError&) {
    // A damaged block ends the stream, as it ends a batch run.
  }
  return 0;
}
