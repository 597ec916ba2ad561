#pragma once
// The parameters the literature reports beside the program's own: the remanence curve's
// S-ratio and HIRM at a back field, and from the loop Delta-M, Mrh and Mih with Brh, Bih,
// the hysteresis energy, the shape parameter and Mrs/Ms of the loop. Each comes with an
// uncertainty from the points' own: analytic for the remanence values, for the loop's by
// drawing every moment again within its uncertainty (a fixed seed, so that a run gives the
// same figures every time).

#include <string>
#include <vector>

#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"

namespace hystrem {

// A loop's descending branch as measured, fields falling: the points the loop's
// parameters are formed from, kept before the analysis corrects the moments.
struct DescendingBranch {
  std::vector<double> field;        // mT, strictly falling
  std::vector<double> fieldError;   // mT
  std::vector<double> moment;       // uAm2
  std::vector<double> momentError;  // uAm2
};

// The loaded descending branch (the positive tip to the last point); a point whose field
// does not fall below the one before it is passed over.
DescendingBranch DescendingBranchOf(const HysteresisLoop& loop);

// The S-ratio and HIRM of the remanence curve's loaded points (prepared or not) at the back field `backFieldMt`.
// Why a value was not found goes to `notes`.
RemanenceParameters FindRemanenceParameters(const RemanenceCurve& curve, float backFieldMt,
                                            std::vector<std::string>& notes);

// The loop's parameters from its descending branch (completed by point symmetry) and the
// loop's analysis (the high-field slope, Ms and Hc of the saturated fraction).
LoopParameters FindLoopParameters(const DescendingBranch& branch, const HysteresisResults& loop,
                                  std::vector<std::string>& notes);

// The values before their uncertainties: Delta-M's on the common grid of |field| from 0
// to the smaller tip, and what is read from them. A value not found is NaN. Bsat, where
// Delta-M first comes down to 3 sigma of 0 (sigma from `momentError`), needs them.
struct LoopCurveValues {
  double mrh0 = 0;  // Mrh at zero field, uAm2
  double brh = 0;   // mT
  double bih = 0;   // mT
  double bihSlope = 0;  // dMih/dB at Bih, uAm2 per mT
  double eHys = 0;  // uAm2 mT
  double bsat = 0;  // mT; only with the moments' uncertainties
};
LoopCurveValues LoopCurveValuesOf(const std::vector<double>& field,
                                  const std::vector<double>& moment, double highFieldSlope,
                                  double ms, const std::vector<double>* momentError = nullptr);

}  // namespace hystrem
