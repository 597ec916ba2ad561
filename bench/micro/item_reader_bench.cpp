// Micro-benchmarks of the ItemReader, through which every text file is read: point lines
// item by item (as LoadSample reads them), whole lines skipped (as the passes skip lines
// before a sample), and the first pass over a file of many samples.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/item_reader.h"
#include "files/measurement_file.h"

namespace {

// A measurement file in the temporary directory, written once per benchmark run.
class BenchFile {
 public:
  explicit BenchFile(const std::string& content) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/hystrem-bench-" +
            std::to_string(::getpid()) + "-" + std::to_string(counter_++) + ".VSM";
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    size_ = static_cast<long>(content.size());
  }
  ~BenchFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  long size() const { return size_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
  long size_ = 0;
};

// `samples` blocks of 60 REM and 90 HIS lines in the short form instruments write.
std::string SamplesText(int samples) {
  std::string text = "Arquivo,ensaio\r\n";
  for (int s = 0; s < samples; ++s) {
    text += "AMO,S" + std::to_string(s) + ",.5292,amostra sintetica\r\n";
    for (int i = 0; i < 60; ++i) text += "REM,-587.1,.8,-14.75,.074\r\n";
    for (int i = 0; i < 90; ++i) text += "HIS,42.8,.15,23.49,.068\r\n";
  }
  return text;
}

void BM_ReadPointLines(benchmark::State& state) {
  const BenchFile file(SamplesText(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    hystrem::ItemReader reader(file.path());
    float sum = 0;
    while (!reader.atEnd()) {
      const std::string first = reader.ReadItem();
      if (first == "REM" || first == "HIS") {
        for (int i = 0; i < 4; ++i) sum += reader.ReadNumber();
      } else if (!reader.lineEnded()) {
        reader.SkipLine();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ReadPointLines)->Arg(100);

void BM_SkipLines(benchmark::State& state) {
  const BenchFile file(SamplesText(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    hystrem::ItemReader reader(file.path());
    long lines = 0;
    while (!reader.atEnd()) {
      reader.SkipLine();
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_SkipLines)->Arg(100);

void BM_BuildSampleList(benchmark::State& state) {
  const BenchFile file(SamplesText(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(hystrem::BuildSampleList(file.path()).count());
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_BuildSampleList)->Arg(100);

}  // namespace
