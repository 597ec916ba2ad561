#pragma once
// Loops as an instrument measures them, with a known truth: the descending branch
// Ms tanh((H + Hc) / w) + chi H and its point mirror, measured from +Hmax down and back up
// at nominal field steps; the field readings scatter about the steps (normal, fieldNoiseMt),
// the moments carry normal noise (momentNoiseUam2), a field offset B0 (the readings are the
// true field plus B0), a moment offset M0 and a drift growing linearly over the measuring
// order to driftUam2 at the last point. A field jitter (jitterMt) moves the field each moment
// belongs to off the true field, unseen by the readings, as a continuous sweep's timing does.

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/synthetic_curves.h"

namespace hystrem::testing {

struct MeasuredLoopModel {
  double msUam2 = 40;
  double hcMt = 20;
  double mrsUam2 = 20;  // sets the tanh's width: Mrs = Ms tanh(Hc / w)
  double slopeUam2PerMt = 0.002;
  double fieldMaxMt = 500;
  double stepMt = 2;
  double momentNoiseUam2 = 0.02;
  double fieldNoiseMt = 0.05;
  double fieldOffsetMt = 0;
  double momentOffsetUam2 = 0;
  double driftUam2 = 0;
  double jitterMt = 0;
  std::uint64_t seed = 1;

  double width() const { return hcMt / std::atanh(mrsUam2 / msUam2); }
  // The true descending branch, and the ascending one by point symmetry.
  double Descending(double h) const {
    return msUam2 * std::tanh((h + hcMt) / width()) + slopeUam2PerMt * h;
  }
  double Ascending(double h) const { return -Descending(-h); }
  // The true K0's slope, dM/dH of the descending branch at zero field.
  double ZeroFieldSlope() const {
    const double t = std::tanh(hcMt / width());
    return msUam2 / width() * (1 - t * t) + slopeUam2PerMt;
  }
};

// Normal numbers from the uniform generator (Box-Muller).
class NormalNoise {
 public:
  explicit NormalNoise(std::uint64_t seed) : uniform_(seed) {}
  double Next() {
    const double u1 = (uniform_.Next() + 1) / 2 + 1e-300, u2 = (uniform_.Next() + 1) / 2;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
  }

 private:
  Noise uniform_;
};

struct MeasuredPoint {
  double fieldMt = 0;     // as read
  double momentUam2 = 0;  // as read
  double trueFieldMt = 0;
};

struct MeasuredLoop {
  std::vector<MeasuredPoint> descending;  // +Hmax to -Hmax, measuring order
  std::vector<MeasuredPoint> ascending;   // -Hmax to +Hmax, measuring order
};

inline MeasuredLoop MeasureLoop(const MeasuredLoopModel& m) {
  NormalNoise noise(m.seed);
  MeasuredLoop loop;
  const int n = static_cast<int>(std::lround(2 * m.fieldMaxMt / m.stepMt));
  const int total = 2 * (n + 1);
  int k = 0;
  const auto measure = [&](double h, bool descending) {
    const double drift = m.driftUam2 * k / (total - 1);
    ++k;
    // Drawn only where there is a jitter, so that a loop without it keeps its noise.
    const double own = h + (m.jitterMt > 0 ? m.jitterMt * noise.Next() : 0);
    const double moment = (descending ? m.Descending(own) : m.Ascending(own)) +
                          m.momentOffsetUam2 + drift + m.momentNoiseUam2 * noise.Next();
    return MeasuredPoint{h + m.fieldOffsetMt + m.fieldNoiseMt * noise.Next(), moment, h};
  };
  for (int i = 0; i <= n; ++i) loop.descending.push_back(measure(m.fieldMaxMt - i * m.stepMt, true));
  for (int i = 0; i <= n; ++i) loop.ascending.push_back(measure(-m.fieldMaxMt + i * m.stepMt, false));
  return loop;
}

}  // namespace hystrem::testing
