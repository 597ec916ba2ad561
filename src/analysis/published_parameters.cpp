// The published parameters of a remanence curve and a loop.
//
// Remanence curve: SIRM is the largest moment of the loaded points; IRM(-B) is read on the
// descending branch (its top T-1 to the last point) by linear interpolation between the
// two points around -B. A branch that ends short of -B by less than its last point's field
// uncertainty gives that point's moment; one that ends farther off gives no value.
//
// Loop: the ascending branch is the descending one turned through the origin, so on the
// grid of every |field| the branch measured up to the smaller tip,
//   Delta-M(B) = Md(B) + Md(-B),  Mih(B) = (Md(B) - Md(-B)) / 2 - slope x B,
// Md read by linear interpolation. Brh and Bih are the crossings of the half levels between
// grid points; E_hys is twice the trapezoid sum of Delta-M over 0 .. the smaller tip.

#include "analysis/published_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "text/number_text.h"

namespace hystrem {

namespace {

constexpr double kNotFound = std::numeric_limits<double>::quiet_NaN();

// A value with its uncertainty as the tables take it; not shown when either is not finite.
ShownValue Shown(double value, double error) {
  ShownValue shown;
  if (!std::isfinite(value) || !std::isfinite(error)) return shown;
  shown.value = static_cast<float>(value);
  shown.error = static_cast<float>(error);
  if (!std::isfinite(shown.value) || !std::isfinite(shown.error)) return ShownValue{};
  shown.decimals = DecimalsForUncertainty(shown.error);
  shown.shown = true;
  return shown;
}

// Md(x) on a branch whose fields fall, between the two points around x; NaN outside it.
double MomentAt(const std::vector<double>& field, const std::vector<double>& moment, double x) {
  const std::size_t n = field.size();
  if (n < 2 || x > field.front() || x < field.back()) return kNotFound;
  // The first point whose field is at or below x.
  const auto at = std::lower_bound(field.begin(), field.end(), x, std::greater<double>());
  const auto i = static_cast<std::size_t>(at - field.begin());
  if (i == 0) return moment[0];
  const double f0 = field[i - 1], f1 = field[i];
  return moment[i - 1] + (moment[i] - moment[i - 1]) * (x - f0) / (f1 - f0);
}

// Where y, rising (or falling) through `level` along the grid, first reaches it, with the
// slope of the chord it reaches it on; NaN when it never does.
struct Crossing {
  double at = kNotFound;
  double slope = kNotFound;
};
Crossing FirstCrossing(const std::vector<double>& grid, const std::vector<double>& y,
                       double level, bool rising) {
  for (std::size_t i = 1; i < grid.size(); ++i) {
    const bool reached = rising ? y[i] >= level : y[i] <= level;
    if (!reached) continue;
    const bool before = rising ? y[i - 1] >= level : y[i - 1] <= level;
    if (before) return {grid[i - 1], kNotFound};  // at the grid's first point already
    const double slope = (y[i] - y[i - 1]) / (grid[i] - grid[i - 1]);
    return {grid[i - 1] + (level - y[i - 1]) / slope, slope};
  }
  return {};
}

// The grid of |field| from 0 to the smaller tip.
std::vector<double> CommonGrid(const std::vector<double>& field) {
  std::vector<double> grid;
  if (field.size() < 2 || !(field.front() > 0) || !(field.back() < 0)) return grid;
  const double reach = std::min(field.front(), -field.back());
  grid.push_back(0);
  for (const double f : field) {
    if (std::fabs(f) <= reach && f != 0) grid.push_back(std::fabs(f));
  }
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  return grid;
}

// Numbers of mean 0 and variance 1, uniform on [-sqrt 3, sqrt 3], from a 64-bit linear
// congruential generator (its high bits): the same numbers in every build, and cheap
// enough for every point of every draw. The spread of a value formed from many points
// depends only on the points' variances.
class UnitDraws {
 public:
  explicit UnitDraws(std::uint64_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const double u = (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
    return (2 * u - 1) * 1.7320508075688772;
  }

 private:
  std::uint64_t state_;
};

// The standard deviation of the finite values; NaN with fewer than half of them finite.
double Spread(const std::vector<double>& values) {
  double sum = 0, sumSquares = 0;
  std::size_t n = 0;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    sum += v;
    ++n;
  }
  if (n < 2 || 2 * n < values.size()) return kNotFound;
  const double mean = sum / static_cast<double>(n);
  for (const double v : values) {
    if (std::isfinite(v)) sumSquares += (v - mean) * (v - mean);
  }
  return std::sqrt(sumSquares / static_cast<double>(n - 1));
}

std::string MilliteslaText(double value) {
  return NumberText(static_cast<float>(value)) + " mT";
}

// The points as loaded: the preparation appends the mirrored ones from mirrorStart on.
int LoadedCount(const Curve& curve) {
  return curve.mirrorStart > 0 ? curve.mirrorStart - 1 : curve.count;
}

// The draws of the loop's moments within their uncertainties.
constexpr int kDraws = 100;
constexpr std::uint64_t kSeed = 20030101;

}  // namespace

DescendingBranch DescendingBranchOf(const HysteresisLoop& loop) {
  DescendingBranch branch;
  const int first = std::max(1, loop.turnIndex - 1);
  const int n = LoadedCount(loop);
  for (int i = first; i <= n && i < static_cast<int>(loop.field.size()); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double f = loop.field[k];
    if (!branch.field.empty() && !(f < branch.field.back())) continue;
    branch.field.push_back(f);
    branch.fieldError.push_back(loop.fieldError[k]);
    branch.moment.push_back(loop.moment[k]);
    branch.momentError.push_back(loop.momentError[k]);
  }
  return branch;
}

RemanenceParameters FindRemanenceParameters(const RemanenceCurve& curve, float backFieldMt,
                                            std::vector<std::string>& notes) {
  RemanenceParameters out;
  const std::string keys = "s_ratio, hirm: ";
  const int n = LoadedCount(curve);
  if (n < 1) return out;
  // SIRM: the largest remanence of the loaded points.
  int top = 1;
  for (int i = 2; i <= n; ++i) {
    if (curve.moment[static_cast<std::size_t>(i)] > curve.moment[static_cast<std::size_t>(top)]) {
      top = i;
    }
  }
  const double sirm = curve.moment[static_cast<std::size_t>(top)];
  const double sirmError = curve.momentError[static_cast<std::size_t>(top)];
  if (!(sirm > 0)) {
    notes.push_back(keys + "no positive remanence");
    return out;
  }
  if (curve.turnIndex < 2) {
    notes.push_back(keys + "the remanence curve has no back field");
    return out;
  }
  const double b = -static_cast<double>(backFieldMt);
  const int from = curve.turnIndex - 1;
  double irm = kNotFound, irmError = kNotFound;
  for (int i = from + 1; i <= n; ++i) {
    const auto k0 = static_cast<std::size_t>(i - 1), k1 = static_cast<std::size_t>(i);
    const double f0 = curve.field[k0], f1 = curve.field[k1];
    if (!(f0 >= b && b >= f1) || f0 == f1) continue;
    const double w = (b - f0) / (f1 - f0);
    const double m0 = curve.moment[k0], m1 = curve.moment[k1];
    irm = m0 + (m1 - m0) * w;
    // The points' moment uncertainties through the interpolation's weights, and the field
    // uncertainty at -B through the chord's slope.
    const double fieldError = (1 - w) * curve.fieldError[k0] + w * curve.fieldError[k1];
    const double slope = (m1 - m0) / (f1 - f0);
    irmError = std::sqrt(std::pow((1 - w) * curve.momentError[k0], 2) +
                         std::pow(w * curve.momentError[k1], 2) +
                         std::pow(slope * fieldError, 2));
    break;
  }
  if (!std::isfinite(irm)) {
    const auto last = static_cast<std::size_t>(n);
    if (curve.field[last] > b && curve.field[last] - curve.fieldError[last] <= b) {
      irm = curve.moment[last];
      irmError = curve.momentError[last];
    } else {
      notes.push_back(keys + "the remanence curve reaches " +
                            MilliteslaText(std::min(0.0, static_cast<double>(curve.field[last]))) +
                            ", not the back field " + MilliteslaText(b));
      return out;
    }
  }
  const double s = -irm / sirm;
  const double sError = std::hypot(irmError / sirm, s * sirmError / sirm);
  out.sRatio = Shown(s, sError);
  out.hirm = Shown((sirm + irm) / 2, std::hypot(sirmError, irmError) / 2);
  return out;
}

namespace {

// The common grid with, for each |field| b on it, the points around +b and -b on the
// branch and the interpolation's weights: the same for every draw of the moments.
struct LoopGrid {
  std::vector<double> field;  // b, rising from 0
  struct Reading {
    std::size_t at = 0;  // Md(x) = moment[at - 1] + weight x (moment[at] - moment[at - 1])
    double weight = 0;
  };
  std::vector<Reading> up, down;  // at +b and at -b
  // Where Delta-M counts as closed: kClosedSigmas x its uncertainty from the points'
  // moment uncertainties (empty without them).
  std::vector<double> closed;
};

// Delta-M within this many of its sigmas of 0: the branches have met within the noise.
constexpr double kClosedSigmas = 3;

LoopGrid::Reading ReadingAt(const std::vector<double>& field, double x) {
  const auto at = std::lower_bound(field.begin(), field.end(), x, std::greater<double>());
  const auto i = static_cast<std::size_t>(at - field.begin());
  if (i == 0) return {1, 0};
  return {i, (x - field[i - 1]) / (field[i] - field[i - 1])};
}

LoopGrid GridOf(const std::vector<double>& field, const std::vector<double>* momentError) {
  LoopGrid grid;
  grid.field = CommonGrid(field);
  for (const double b : grid.field) {
    grid.up.push_back(ReadingAt(field, b));
    grid.down.push_back(ReadingAt(field, -b));
  }
  if (momentError == nullptr || grid.field.size() < 2) return grid;
  const auto variance = [momentError](const LoopGrid::Reading& r) {
    const double a = (1 - r.weight) * (*momentError)[r.at - 1];
    const double b = r.weight * (*momentError)[r.at];
    return a * a + b * b;
  };
  for (std::size_t i = 0; i < grid.field.size(); ++i) {
    grid.closed.push_back(kClosedSigmas * std::sqrt(variance(grid.up[i]) + variance(grid.down[i])));
  }
  return grid;
}

double Read(const std::vector<double>& moment, const LoopGrid::Reading& r) {
  return moment[r.at - 1] + r.weight * (moment[r.at] - moment[r.at - 1]);
}

LoopCurveValues ValuesOn(const LoopGrid& grid, const std::vector<double>& moment,
                         double highFieldSlope, double ms, std::vector<double>& deltaM,
                         std::vector<double>& mih) {
  LoopCurveValues values{kNotFound, kNotFound, kNotFound, kNotFound, kNotFound, kNotFound};
  const std::size_t n = grid.field.size();
  if (n < 2) return values;
  deltaM.resize(n);
  mih.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double up = Read(moment, grid.up[i]);
    const double down = Read(moment, grid.down[i]);
    deltaM[i] = up + down;
    mih[i] = (up - down) / 2 - highFieldSlope * grid.field[i];
  }
  values.mrh0 = deltaM[0] / 2;
  double area = 0;
  for (std::size_t i = 1; i < n; ++i) {
    area += (deltaM[i] + deltaM[i - 1]) / 2 * (grid.field[i] - grid.field[i - 1]);
  }
  values.eHys = 2 * area;
  if (deltaM[0] > 0) values.brh = FirstCrossing(grid.field, deltaM, deltaM[0] / 2, false).at;
  // Bsat: the first field where Delta-M has come down to its closure level, between the
  // grid points around it; none while the loop is closed at zero field already.
  if (!grid.closed.empty() && deltaM[0] > grid.closed[0]) {
    for (std::size_t i = 1; i < n; ++i) {
      const double over = deltaM[i] - grid.closed[i];
      if (over > 0) continue;
      const double before = deltaM[i - 1] - grid.closed[i - 1];
      values.bsat = grid.field[i - 1] +
                    before / (before - over) * (grid.field[i] - grid.field[i - 1]);
      break;
    }
  }
  if (std::isfinite(ms) && ms > 0) {
    const Crossing bih = FirstCrossing(grid.field, mih, ms / 2, true);
    values.bih = bih.at;
    values.bihSlope = bih.slope;
  }
  return values;
}

}  // namespace

LoopCurveValues LoopCurveValuesOf(const std::vector<double>& field,
                                  const std::vector<double>& moment, double highFieldSlope,
                                  double ms, const std::vector<double>* momentError) {
  std::vector<double> deltaM, mih;
  return ValuesOn(GridOf(field, momentError), moment, highFieldSlope, ms, deltaM, mih);
}

LoopParameters FindLoopParameters(const DescendingBranch& branch, const HysteresisResults& loop,
                                  std::vector<std::string>& notes) {
  LoopParameters out;
  out.loopBySymmetry = true;
  const bool msFound = loop.highFieldFound && loop.msSat.shown && loop.msSat.value > 0;
  const double ms = msFound ? loop.msSat.value : kNotFound;
  const double msError = loop.msSat.error;
  const double slope = loop.highFieldFound ? loop.highFieldSlope : 0;
  const LoopGrid grid = GridOf(branch.field, &branch.momentError);
  std::vector<double> deltaM, mih;
  const LoopCurveValues found = ValuesOn(grid, branch.moment, slope, ms, deltaM, mih);
  if (!std::isfinite(found.eHys)) {
    notes.push_back(
        "mrs_ms_loop, brh, bsat, bih, e_hys, sigma_hys: the descending branch does not run from a "
        "positive to a negative field");
    return out;
  }

  // The same values from the moments drawn again within their uncertainties.
  std::vector<double> mrh0(kDraws), brh(kDraws), bsat(kDraws), bih(kDraws), eHys(kDraws);
  UnitDraws unit(kSeed);
  std::vector<double> drawn(branch.moment.size());
  for (int d = 0; d < kDraws; ++d) {
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      drawn[i] = branch.moment[i] + branch.momentError[i] * unit.Next();
    }
    const LoopCurveValues v = ValuesOn(grid, drawn, slope, ms, deltaM, mih);
    const auto k = static_cast<std::size_t>(d);
    mrh0[k] = v.mrh0;
    brh[k] = v.brh;
    bih[k] = v.bih;
    eHys[k] = v.eHys;
    bsat[k] = v.bsat;
  }
  // A field read from the branch carries the field uncertainty of the points there.
  const auto fieldErrorAt = [&branch](double b) {
    return std::fabs(MomentAt(branch.field, branch.fieldError, b));
  };

  out.eHys = Shown(found.eHys, Spread(eHys));
  if (std::isfinite(found.brh)) {
    out.brh = Shown(found.brh, std::hypot(Spread(brh), fieldErrorAt(found.brh)));
  } else {
    notes.push_back("brh: Delta-M does not fall to half its zero-field value");
  }
  if (std::isfinite(found.bsat)) {
    out.bsat = Shown(found.bsat, std::hypot(Spread(bsat), fieldErrorAt(found.bsat)));
  } else {
    notes.push_back("bsat: Delta-M does not come down to 3 sigma of 0 within the smaller tip");
  }
  if (!msFound) {
    notes.push_back("mrs_ms_loop, bih, sigma_hys: no Ms (no high-field line)");
    return out;
  }
  const double mrsMs = found.mrh0 / ms;
  out.mrsMsLoop = Shown(mrsMs, std::hypot(Spread(mrh0) / ms, mrsMs * msError / ms));
  if (std::isfinite(found.bih)) {
    // Ms moves the level Mih is read at by half its own uncertainty.
    const double fromMs =
        std::isfinite(found.bihSlope) ? msError / 2 / found.bihSlope : 0.0;
    out.bih = Shown(found.bih, std::sqrt(std::pow(Spread(bih), 2) + fromMs * fromMs +
                                         std::pow(fieldErrorAt(found.bih), 2)));
  } else {
    notes.push_back("bih: Mih does not rise to Ms / 2");
  }
  const double hc = loop.hcSat.Found() ? loop.hcSat.value : kNotFound;
  if (std::isfinite(hc) && hc > 0 && found.eHys > 0) {
    const double sigmaHys = std::log(found.eHys / (4 * ms * hc));
    const double eRelative = Spread(eHys) / found.eHys;
    out.sigmaHys = Shown(sigmaHys, std::sqrt(eRelative * eRelative +
                                             std::pow(msError / ms, 2) +
                                             std::pow(loop.hcSat.error / hc, 2)));
  } else {
    notes.push_back("sigma_hys: no positive Hc of the saturated fraction or loop area");
  }
  return out;
}

}  // namespace hystrem
