// Compares the fast number text forms with their exact forms on every single-precision bit
// pattern (2^32 of them), on all cores:
//   StandardNumberText, NumberText and WriteNumberText  vs  ExactStandardNumberText
//   RoundToDecimals(x, n), n = 0 to 4                   vs  ExactRoundToDecimals (same bits)
//   check_number_text [THREADS] [STRIDE]
// STRIDE > 1 checks every STRIDE-th pattern only (a quick look). Prints the patterns
// checked, the mismatches of each form (and the first few), and the seconds taken; the exit
// status is 1 when anything differs.

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "text/number_text.h"

namespace {

constexpr int kForms = 2 + 5;  // the two texts, then RoundToDecimals n = 0 to 4
const char* const kFormNames[kForms] = {"StandardNumberText", "NumberText",
                                        "RoundToDecimals n=0", "RoundToDecimals n=1",
                                        "RoundToDecimals n=2", "RoundToDecimals n=3",
                                        "RoundToDecimals n=4"};

struct Counts {
  std::uint64_t checked = 0;
  std::uint64_t mismatches[kForms] = {};
};

std::mutex printLock;
std::atomic<int> examplesShown{0};

void Report(int form, std::uint32_t bits, const std::string& fast, const std::string& exact) {
  if (examplesShown.fetch_add(1) >= 20) return;
  const std::lock_guard<std::mutex> lock(printLock);
  std::printf("MISMATCH %s bits 0x%08X (%.9g): fast \"%s\", exact \"%s\"\n", kFormNames[form],
              static_cast<unsigned>(bits), static_cast<double>(std::bit_cast<float>(bits)),
              fast.c_str(), exact.c_str());
}

std::string Hex(float x) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(std::bit_cast<std::uint32_t>(x)));
  return text;
}

void CheckOne(std::uint32_t bits, Counts& counts) {
  const float x = std::bit_cast<float>(bits);
  ++counts.checked;
  const std::string exact = hystrem::ExactStandardNumberText(x);
  const std::string standard = hystrem::StandardNumberText(x);
  if (standard != exact) {
    ++counts.mismatches[0];
    Report(0, bits, standard, exact);
  }
  const std::string exactShort = exact[0] == ' ' ? exact.substr(1) : exact;
  char written[hystrem::kNumberTextMost];
  const std::string number(written, hystrem::WriteNumberText(x, written));
  if (number != exactShort || hystrem::NumberText(x) != exactShort) {
    ++counts.mismatches[1];
    Report(1, bits, number, exactShort);
  }
  for (int n = 0; n <= 4; ++n) {
    const float fast = hystrem::RoundToDecimals(x, n);
    const float slow = hystrem::ExactRoundToDecimals(x, n);
    if (std::bit_cast<std::uint32_t>(fast) != std::bit_cast<std::uint32_t>(slow)) {
      ++counts.mismatches[2 + n];
      Report(2 + n, bits, Hex(fast), Hex(slow));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::thread::hardware_concurrency();
  if (argc > 1) threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  if (threads == 0) threads = 1;
  const std::uint64_t stride = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (stride == 0) {
    std::fprintf(stderr, "check_number_text: STRIDE must be 1 or more\n");
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  // Blocks of 2^20 patterns, taken in turn by the threads.
  constexpr std::uint64_t kBlock = std::uint64_t{1} << 20;
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
  std::atomic<std::uint64_t> nextBlock{0};
  std::vector<Counts> counts(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (;;) {
        const std::uint64_t first = nextBlock.fetch_add(1) * kBlock;
        if (first >= kPatterns) return;
        // The first pattern of the block on the stride's grid.
        std::uint64_t bits = (first + stride - 1) / stride * stride;
        for (; bits < first + kBlock; bits += stride) {
          CheckOne(static_cast<std::uint32_t>(bits), counts[t]);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  Counts total;
  for (const Counts& c : counts) {
    total.checked += c.checked;
    for (int f = 0; f < kForms; ++f) total.mismatches[f] += c.mismatches[f];
  }
  std::uint64_t all = 0;
  std::printf("patterns checked: %llu (every %llu of 2^32), threads %u, %.1f s\n",
              static_cast<unsigned long long>(total.checked),
              static_cast<unsigned long long>(stride), threads, seconds);
  for (int f = 0; f < kForms; ++f) {
    std::printf("  %-20s mismatches: %llu\n", kFormNames[f],
                static_cast<unsigned long long>(total.mismatches[f]));
    all += total.mismatches[f];
  }
  std::printf("%s\n", all == 0 ? "ALL EQUAL" : "MISMATCHES FOUND");
  return all == 0 ? 0 : 1;
}
