#pragma once
// One sample's figure for a report: the hysteresis loop (as measured, as completed by point
// symmetry, and its saturated fraction, with the high-field lines and their fit range) and
// the remanence curve (with its saturated fraction and Hcr), axes with units, and the
// results with their uncertainties below. Drawn from the prepared curves and the results
// of the sample's analysis only.

#include <string>
#include <vector>

#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"
#include "display/figure.h"

namespace hystrem {

// Whether the results and the warning are written under the panels.
enum class FigureResults { Below, None };

struct SampleFigureInfo {
  std::string fileName;        // the measurement file, shown under the name (UTF-8)
  std::string method;          // the high-field method as the table names it
  std::string warning;         // the high-field check's warning, in English; empty: none
  FigureResults results = FigureResults::Below;
};

// Where a panel put its data, for checks: the axes and the extent of what was drawn.
struct FigurePanel {
  std::string name;  // "loop" or "remanence"
  bool drawn = false;
  AxisTicks x, y;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // data extent, field mT and moment uAm2
  double bottom = 0;  // figure units: the foot of the panel's key, under its axis
};

struct SampleFigure {
  Figure figure;
  std::vector<FigurePanel> panels;
};

// `sample` as the analysis left it: prepared curves, moment the saturated fraction where
// one was separated, momentTotal the whole sample.
SampleFigure MakeSampleFigure(const Sample& sample, const SampleAnalysis& analysis,
                              const SampleFigureInfo& info);

// A value with its uncertainty at a line's decimal count, as a report writes it:
// "35.2 ± 0.4" (UTF-8). An uncertainty that the count would round to 0 is written with
// the decimals that show its first digit, and the value with them; one of exactly 0 (or
// not finite) is left out: never "± 0".
std::string ValueWithError(float value, float error, int decimals);

}  // namespace hystrem
