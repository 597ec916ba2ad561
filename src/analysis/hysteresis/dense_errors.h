#pragma once
// Uncertainties of the zero-crossing values for loops beyond the old columns, where the
// points' uncertainties come from a measured noise model (the import's) rather than from a
// rule: each value's variance propagated from its points' (moment noise and, through the
// branch's slope, field jitter), with the correlation of neighbouring points' noise that
// the curve itself shows, instead of the chord whose points are shifted by their full
// error bars together. K0 there is the slope at zero field of a least-squares cubic
// over a window about zero chosen from the noise and the curvature, not a chord between
// two points that may lie much closer than the noise.
//
// Loops that fit the old columns keep the chords of the program's own analysis.

#include "analysis/curves/sample.h"
#include "analysis/hysteresis/hysteresis.h"

namespace hystrem {

// The correlation of neighbouring points' noise along the descending branch (t-1 ..
// mirrorStart): the points scatter about the cubic through their neighbours by less than
// their uncertainties say when the noise is slow (correlated); for an AR(1) noise of
// correlation rho that cubic's residual keeps the share f(rho) of the variance, and rho is
// the one whose f is the residuals' robust variance in units of the points' own. 0 for a
// branch whose points scatter by their uncertainties or more; at most 0.95.
double NeighbourCorrelation(const HysteresisLoop& loop);

// Replaces the scan's uncertainties of Mrs and Hc (and, with `zeroField`, K0's slope and
// its uncertainty) by the propagated ones. The scan's values stay, K0's aside.
void PropagateCrossingErrors(const HysteresisLoop& loop, double correlation, bool zeroField,
                             ZeroCrossings& crossings);

}  // namespace hystrem
