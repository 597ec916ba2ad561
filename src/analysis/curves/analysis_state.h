#pragma once
// The values the analysis carries from one computation to the next, across samples.
//
// The run owns one AnalysisState and passes it by reference to every analysis call, so
// analysing the same samples in the same order always gives the same results, whether
// they are shown on pages or listed by a batch run.
//
// Each value also records how the computations since its last ClearRecord used it: whether
// they read it before writing it (then the result depended on what an earlier sample left)
// and whether they wrote it. A batch that analyses samples on several threads, each from a
// state of its own, uses the record to find the samples whose result would differ with the
// state the samples before them really left, and to carry that state on.

#include <bit>
#include <cstdint>

namespace hystrem {

// One carried value: reads and writes as a T, and records them.
template <typename T>
class Carried {
 public:
  Carried() = default;
  Carried(T value) : value_(value) {}  // NOLINT: a carried value starts as a plain one

  operator T() const {  // NOLINT: read as the value it carries
    if (!written_) readFirst_ = true;
    return value_;
  }
  Carried& operator=(T value) {
    value_ = value;
    written_ = true;
    return *this;
  }

  T value() const { return value_; }  // without recording a read
  bool readFirst() const { return readFirst_; }
  bool written() const { return written_; }
  void ClearRecord() { readFirst_ = written_ = false; }
  // The same value, bit for bit (so -0 and 0, or two NaNs, count as different or equal
  // exactly as the arithmetic that reads them would tell them apart).
  bool SameAs(const Carried& other) const { return Bits(value_) == Bits(other.value_); }

 private:
  static auto Bits(T v) {
    if constexpr (sizeof(T) == 4) {
      return std::bit_cast<std::uint32_t>(v);
    } else {
      return std::bit_cast<std::uint64_t>(v);
    }
  }

  T value_ = 0;
  mutable bool readFirst_ = false;  // a read of a const state is recorded too
  bool written_ = false;
};

struct AnalysisState {
  // Shifted crossings A and B of the remanence coercivity scan. A shifted segment that is
  // horizontal keeps the value from the last time it was computed (whole sample, saturated
  // fraction, or an earlier sample).
  Carried<float> remanenceCrossingA;
  Carried<float> remanenceCrossingB;

  // Shifted values of the loop's zero-crossing scan, kept the same way.
  Carried<float> hRight;  // zero-moment crossing, both points shifted down-right
  Carried<float> hLeft;   // zero-moment crossing, both points shifted up-left
  Carried<float> mUp;     // zero-field intercept, both points shifted up-left
  Carried<float> mDown;   // zero-field intercept, both points shifted down-right
  Carried<float> slopeA;  // zero-field chord slope, spread one way
  Carried<float> slopeB;  // and the other way

  // Decimal count last computed for an Hcr/Hc ratio (whole sample or saturated fraction);
  // used by an Hcr/Hc line whose uncertainty is 0.
  Carried<int> hcrHcDecimals;

  // Decimal counts of the last lines written for the saved quantities. A quantity's count
  // stays until its line is next written; the save rounds with these.
  Carried<int> hcrDecimals;   // last Hcr line, whole sample or saturated fraction
  Carried<int> mrsDecimals;   // last saturated-fraction Mrs line of the remanence panel
  Carried<int> k0Decimals;    // last K0 line
  Carried<int> kSatDecimals;  // from the last kSatError (Ksat has no line of its own)
  Carried<int> hcDecimals;    // last Hc line of the loop (the saturated fraction's, row 26)
  Carried<int> msDecimals;    // last Ms line

  // Calls f with each carried value of the given states, the same one of each together.
  template <typename F, typename... States>
  static void ForEachValue(F&& f, States&... states) {
    f(states.remanenceCrossingA...);
    f(states.remanenceCrossingB...);
    f(states.hRight...);
    f(states.hLeft...);
    f(states.mUp...);
    f(states.mDown...);
    f(states.slopeA...);
    f(states.slopeB...);
    f(states.hcrHcDecimals...);
    f(states.hcrDecimals...);
    f(states.mrsDecimals...);
    f(states.k0Decimals...);
    f(states.kSatDecimals...);
    f(states.hcDecimals...);
    f(states.msDecimals...);
  }

  // Forgets the record, before the computations to be recorded.
  void ClearRecord() {
    ForEachValue([](auto& value) { value.ClearRecord(); }, *this);
  }
  // Whether the computations recorded since ClearRecord read any value before writing it.
  bool ReadAnyFirst() const {
    bool any = false;
    ForEachValue([&any](const auto& value) { any = any || value.readFirst(); }, *this);
    return any;
  }
};

// Whether the computations recorded in `after`, started from `before`, give the same
// results started from `truth`: each value they read before writing it is the same, bit
// for bit, in `before` and in `truth`. They are deterministic, and every other value they
// read is one they wrote themselves, so then they read the same numbers all the way.
inline bool SameReads(const AnalysisState& before, const AnalysisState& after,
                      const AnalysisState& truth) {
  bool same = true;
  AnalysisState::ForEachValue(
      [&same](const auto& assumed, const auto& recorded, const auto& actual) {
        if (recorded.readFirst() && !assumed.SameAs(actual)) same = false;
      },
      before, after, truth);
  return same;
}

// `truth` as the recorded computations leave it: each value they wrote as `after` holds
// it, the others as they were.
inline void TakeWritten(AnalysisState& truth, const AnalysisState& after) {
  AnalysisState::ForEachValue(
      [](auto& actual, const auto& recorded) {
        if (recorded.written()) actual = recorded.value();
      },
      truth, after);
}

}  // namespace hystrem
