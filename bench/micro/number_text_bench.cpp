// Micro-benchmarks of the number text forms: every number on the page and in the files
// goes through NumberText, and every result line through RoundToDecimals and
// DecimalsForUncertainty.

#include <benchmark/benchmark.h>

#include "text/number_text.h"

namespace {

// Values of the kinds the program writes: fields, moments, susceptibilities in m3/kg, tiny
// and huge numbers with exponents, and zero.
constexpr float kValues[] = {12.5f,  -0.25f, 35.2f,    0.7f,   4.51e-7f, 3e-9f, 1e7f,
                             -587.1f, 1000.f, 0.0f,    14.91f, 0.074f,   8.2f,  1.234567e-30f};

void BM_NumberText(benchmark::State& state) {
  for (auto _ : state) {
    for (const float x : kValues) benchmark::DoNotOptimize(hystrem::NumberText(x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(std::size(kValues)));
}
BENCHMARK(BM_NumberText);

// The same text into a reused character buffer, and the exact form it replaced.
void BM_WriteNumberText(benchmark::State& state) {
  char text[hystrem::kNumberTextMost];
  for (auto _ : state) {
    for (const float x : kValues) {
      benchmark::DoNotOptimize(hystrem::WriteNumberText(x, text));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(std::size(kValues)));
}
BENCHMARK(BM_WriteNumberText);

void BM_ExactStandardNumberText(benchmark::State& state) {
  for (auto _ : state) {
    for (const float x : kValues) benchmark::DoNotOptimize(hystrem::ExactStandardNumberText(x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(std::size(kValues)));
}
BENCHMARK(BM_ExactStandardNumberText);

// Every decimal count, as the result lines and the table's shown cells round.
template <float (*round)(float, int)>
void BM_Round(benchmark::State& state) {
  for (auto _ : state) {
    for (const float x : kValues) {
      for (int n = 0; n <= 4; ++n) benchmark::DoNotOptimize(round(x, n));
    }
  }
  state.SetItemsProcessed(state.iterations() * 5 * static_cast<long>(std::size(kValues)));
}
BENCHMARK(BM_Round<hystrem::RoundToDecimals>)->Name("BM_RoundToDecimals");
BENCHMARK(BM_Round<hystrem::ExactRoundToDecimals>)->Name("BM_ExactRoundToDecimals");

void BM_ResultLineText(benchmark::State& state) {
  for (auto _ : state) {
    for (const float x : kValues) {
      const float u = x * 0.013f;
      const int decimals = hystrem::DecimalsForUncertainty(u);
      benchmark::DoNotOptimize(hystrem::ResultLineText("Hcr=", x, u, decimals, "mT"));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(std::size(kValues)));
}
BENCHMARK(BM_ResultLineText);

}  // namespace
