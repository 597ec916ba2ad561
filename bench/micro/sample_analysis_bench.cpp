// Micro-benchmark of one sample's full page: the analysis of both curves (AnalyseSample)
// and the drawing of the whole page on a console (BeginSamplePage + DrawSamplePage), for
// samples of the example file.

#include <benchmark/benchmark.h>

#include <string>

#include "analysis/analysis.h"
#include "display/analysis_page.h"
#include "files/measurement_file.h"
#include "platform/console.h"

namespace {

const std::string kExample = std::string(HYSTREM_EXAMPLES_DIR) + "/SED1.VSM";

// The example's sample at a 1-based index, as loaded from the file.
hystrem::Sample ExampleSample(int index) {
  const hystrem::SampleList list = hystrem::BuildSampleList(kExample);
  return hystrem::LoadSample(kExample, list.entries.at(static_cast<std::size_t>(index - 1)));
}

void BM_AnalyseSample(benchmark::State& state) {
  const hystrem::Sample loaded = ExampleSample(static_cast<int>(state.range(0)));
  hystrem::AnalysisState analysisState;
  for (auto _ : state) {
    hystrem::Sample sample = loaded;
    benchmark::DoNotOptimize(hystrem::AnalyseSample(sample, analysisState));
  }
}
BENCHMARK(BM_AnalyseSample)->Arg(1)->Arg(8);

void BM_AnalyseAndDrawSample(benchmark::State& state) {
  const hystrem::Sample loaded = ExampleSample(static_cast<int>(state.range(0)));
  hystrem::AnalysisState analysisState;
  hystrem::Console console;
  hystrem::EnterAnalysisMode(console);
  for (auto _ : state) {
    hystrem::Sample sample = loaded;
    hystrem::BeginSamplePage(console);
    const hystrem::SampleAnalysis analysis = hystrem::AnalyseSample(sample, analysisState);
    hystrem::DrawSamplePage(console, sample, analysis);
    benchmark::DoNotOptimize(console.pixels().data());
  }
}
BENCHMARK(BM_AnalyseAndDrawSample)->Arg(1)->Arg(8);

}  // namespace
