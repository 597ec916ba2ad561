#pragma once
// The Day plot of a batch run: Mrs/Ms against Hcr/Hc, one point with error bars per sample
// that has both ratios, the SD, PSD and MD fields, optionally the samples' names and the
// SD + MD mixing curve of magnetite, on linear or log-log axes; one figure for the SVG and
// the PNG alike.

#include <string>
#include <vector>

#include "analysis/curves/results.h"
#include "display/figure.h"

namespace hystrem {

struct DayPoint {
  std::string name;  // CP437 bytes, as in the file
  std::string file;  // the measurement file it came from
  // The two ratios as the analysis or the MagIC table gives them, each with its
  // uncertainty and decimal count.
  ShownValue hcrHc, mrsMs;
  // Hcr is the loop's Bcr from Delta-M (Brh) and Mrs/Ms the loop's, not the remanence
  // curve's: drawn with a mark of its own.
  bool bcrFromLoop = false;
};

// Where a point's Hcr comes from.
enum class DayPlotBcr {
  Remanence,  // the remanence curve only: a sample without one has no point
  Loop,       // Bcr from Delta-M for every sample with a loop
  Both,       // the remanence curve's where there is one, otherwise the loop's
};

// Which ratios the points are.
enum class DayPlotValues {
  Total,      // Mrs of the loop and Hcr of the remanence curve over the loop's Ms and Hc
  Saturated,  // the saturated fraction's ratios, as the page's rows 27 and 28
};

struct DayPlotOptions {
  bool logAxes = false;
  bool labels = false;  // the sample's name beside its point
  bool mixing = false;  // the SD + MD mixing curve of magnetite
  DayPlotValues values = DayPlotValues::Total;
  std::string source;  // what the title names: the file, or the files
};

// A point has a place on the plot when both ratios are finite and not negative (and, on
// log axes, above 0); the others are left out and named by the caller.
bool DayPointPlottable(const DayPoint& point, bool logAxes);

// One axis: its ends, labelled ticks and (log axes) unlabelled ones.
struct DayPlotAxis {
  bool log = false;
  double lo = 0, hi = 1;
  std::vector<double> ticks;
  std::vector<double> minorTicks;
  int decimals = 0;
  double Fraction(double ratio) const;  // 0 at lo, 1 at hi (by the logarithm on log axes)
};

struct DayPlotLayout {
  static constexpr double kWidth = 400, kHeight = 340;
  static constexpr double kLeft = 58, kRight = 388, kTop = 44, kBottom = 290;
  DayPlotAxis x, y;  // Hcr/Hc, Mrs/Ms
  double X(double hcrHc) const { return kLeft + x.Fraction(hcrHc) * (kRight - kLeft); }
  double Y(double mrsMs) const { return kBottom - y.Fraction(mrsMs) * (kBottom - kTop); }
};

// Linear axes from Hcr/Hc 1 (the least point's value, to a tenth below, when one lies
// below 1) and Mrs/Ms 0 to at least 5 (6 with the mixing curve) and 0.6; log axes over whole decades, at least 1 to 10 and 0.01
// to 1; both widened to every plottable point (not to its error bars, which are clipped).
DayPlotLayout LayOutDayPlot(const std::vector<DayPoint>& points, const DayPlotOptions& options);

Figure DayPlotFigure(const std::vector<DayPoint>& points, const DayPlotOptions& options);

// The picture format a file name asks for by its ending (.svg, .png or .pdf, in any case).
bool DayPlotFormatOf(const std::string& path, FigureFormat& format);

// Writes the plot in the format its name asks for, replacing the file in one step. Throws
// HystremError naming the file.
void WriteDayPlot(const std::string& path, const std::vector<DayPoint>& points,
                  const DayPlotOptions& options);

// The SD + MD mixing curve of magnetite: (Hcr/Hc, Mrs/Ms) at a volume fraction fSd of SD
// grains, 0 to 1.
struct MixingPoint {
  double fSd = 0, hcrHc = 0, mrsMs = 0;
};
MixingPoint SdMdMixing(double fSd);

}  // namespace hystrem
