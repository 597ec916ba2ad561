// The propagated uncertainties of loops beyond the old columns: the correlation of
// neighbouring points' noise read off the branch, and K0's fit about zero field.

#include "analysis/hysteresis/dense_errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/measured_loops.h"

namespace hystrem {
namespace {

// A prepared loop's descending branch (t-1 .. mirrorStart) of Ms tanh((H + Hc) / w) + chi H
// at 2 mT steps, each moment with AR(1) noise of correlation `rho`, every point stating the
// noise's own standard deviation.
HysteresisLoop Branch(double rho, std::uint64_t seed, double sigma = 0.02) {
  testing::MeasuredLoopModel m;
  testing::NormalNoise noise(seed);
  HysteresisLoop loop;
  double e = 0;
  const double innovation = std::sqrt(1 - rho * rho);
  for (int i = 0; i <= 500; ++i) {
    const double h = 500 - 2.0 * i;
    e = rho * e + innovation * noise.Next();
    loop.AppendLoadedPoint(static_cast<float>(h), 0, static_cast<float>(m.Descending(h) + sigma * e),
                           static_cast<float>(sigma));
  }
  loop.turnIndex = 2;
  loop.mirrorStart = loop.count;
  return loop;
}

TEST(DenseErrors, TheCorrelationOfNeighbouringNoiseIsReadOffTheBranch) {
  for (const double rho : {0.0, 0.5, 0.8}) {
    SCOPED_TRACE(rho);
    double sum = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) sum += NeighbourCorrelation(Branch(rho, seed));
    EXPECT_NEAR(sum / 10, rho, 0.1);
  }
  // Points that scatter by more than they say are taken as independent.
  HysteresisLoop loop = Branch(0, 3);
  for (auto& e : loop.momentError) e /= 2;
  EXPECT_EQ(NeighbourCorrelation(loop), 0);
}

// K0 from the fit: within its uncertainty of the true slope at zero field, whose spread
// over repeats it describes, white or correlated; a chord would be off by the curvature.
TEST(DenseErrors, K0IsTheSlopeAtZeroFieldWithAnHonestUncertainty) {
  const testing::MeasuredLoopModel m;
  for (const double rho : {0.0, 0.8}) {
    SCOPED_TRACE(rho);
    std::vector<double> slopes, errors;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
      const HysteresisLoop loop = Branch(rho, seed);
      ZeroCrossings crossings;
      crossings.zeroFieldSlope = 1;  // found; the fit replaces it
      PropagateCrossingErrors(loop, NeighbourCorrelation(loop), true, crossings);
      slopes.push_back(crossings.zeroFieldSlope);
      errors.push_back(crossings.zeroFieldSlopeError);
    }
    double mean = 0, error = 0, spread = 0;
    for (std::size_t i = 0; i < slopes.size(); ++i) {
      mean += slopes[i] / 30;
      error += errors[i] / 30;
    }
    for (const double s : slopes) spread += (s - mean) * (s - mean);
    spread = std::sqrt(spread / 29);
    EXPECT_NEAR(mean, m.ZeroFieldSlope(), error);
    EXPECT_GT(spread / error, 0.7);
    EXPECT_LT(spread / error, 1.4);
  }
}

}  // namespace
}  // namespace hystrem
