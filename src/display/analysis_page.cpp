// The analysis page: one marked sample at a time, remanence curve on the left, hysteresis
// loop on the right, the menu of keys on text row 30.
//
// How the pieces meet: the run calls EnterAnalysisMode once, then for every sample
// BeginSamplePage (clears rows 1 to 29, rewrites the menu line), runs the analysis, and
// hands the sample and its SampleAnalysis to DrawSamplePage. Drawing only reads those
// structs; which result line appears is decided by the analysis through each ShownValue's
// `shown`, and every line is written with the decimal count the analysis chose, so the save
// and the page can never disagree. The lines are the result registry's quantities that
// have a row of the page, block by block.
//
// The drawing order is part of the picture: later drawing covers earlier drawing. Each
// panel draws its frame, its whole-sample curve, then its result text and its
// saturated-fraction curve in the order below, and the right panel's world window replaces
// the left one only after the left panel is complete.
//
// Colours: the page rests at 15; a block in another colour sets it first and returns to 15
// when done.

#include "display/analysis_page.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

#include "analysis/curves/result_registry.h"
#include "text/number_text.h"

namespace hystrem {
namespace {

constexpr int kMenuRow = 30;
constexpr int kScreenColumns = 80;
constexpr int kWhite = 15;
constexpr int kYellow = 14;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightRed = 12;
constexpr int kWarningRow = 29;

constexpr std::string_view kMenuLine =
    "E)xportar curvas(p/.PLT) G)ravar(K0+Ksat+param.frac.saturada) P)rox. V)olta F)im";
static_assert(kMenuLine.size() == kScreenColumns, "the menu line fills row 30 exactly");
static_assert(kMenuLine.substr(33, 2) == "K0");
static_assert(kMenuLine.substr(36, 4) == "Ksat");
static_assert(kMenuLine.substr(41, 19) == "param.frac.saturada");

// First text column of a panel's texts; the right panel's are 40 columns further on.
int FirstColumnOf(Panel panel) { return panel == Panel::Remanence ? 1 : 41; }

// Half-size of a panel's window along one axis. A curve whose fields (or moments) are all
// zero has an extent of 0, which would give an empty window with no mapping; a half-size of
// 1 mT (or 1 uAm2) keeps the frame at its usual place and puts the points on the axis.
// The end label still shows the true extent.
double WindowHalfSize(float extent) {
  return (extent > 0.0f && std::isfinite(extent)) ? static_cast<double>(extent) : 1.0;
}

void WriteAt(Console& console, int row, int column, std::string_view text) {
  console.Locate(row, column);
  console.Write(text);
}

// The heading of each block of result lines, written on the row above its first line when
// that line is written, and the block's colour.
struct BlockStyle {
  const char* heading;
  int colour;
};
BlockStyle StyleOf(ResultBlock block) {
  switch (block) {
    case ResultBlock::RemanenceWhole:
    case ResultBlock::LoopWhole:
      return {"(amostra total)", kWhite};
    case ResultBlock::RemanenceSaturated:
    case ResultBlock::LoopSaturated:
      return {"(fracao saturada)", kBrown};
    case ResultBlock::Susceptibility:
      break;
  }
  return {"(suscet.[m3/kg])", kYellow};
}

// What follows a line's number: the susceptibility's power of ten, the percent sign.
const char* PageSuffix(ResultUnit unit) {
  switch (unit) {
    case ResultUnit::Susceptibility:
      return "E-8";
    case ResultUnit::Percent:
      return "%";
    case ResultUnit::Millitesla:
    case ResultUnit::MicroAm2:
    case ResultUnit::MicroAm2Millitesla:
    case ResultUnit::Ratio:
      break;
  }
  return "";
}

// Writes the shown lines of one block (the registry's quantities of the block that have a
// row of the page) from `column`, each value-with-uncertainty line at its own cursor
// position followed by a line end; a block in a colour of its own sets it only when it has
// a line, and the page returns to white after it.
void WriteResultLines(Console& console, const SampleAnalysis& analysis, ResultBlock block,
                      int column) {
  const auto onPage = [block](const ResultQuantity& q) {
    return q.block == block && q.pageRow != 0;
  };
  // A value or uncertainty that is not finite (an overflow) has no number to show: its line
  // is left out, as for a value not found, where the table leaves the cell empty.
  const auto written = [&](const ResultQuantity& q) {
    const ShownValue& v = q.read(analysis);
    return onPage(q) && v.shown && std::isfinite(v.value) && std::isfinite(v.error);
  };
  const std::span<const ResultQuantity> quantities = ResultQuantities();
  if (std::none_of(quantities.begin(), quantities.end(), written)) return;
  const BlockStyle style = StyleOf(block);
  console.SetColour(style.colour);
  bool first = true;
  for (const ResultQuantity& q : quantities) {
    if (!onPage(q)) continue;
    const bool heading = first;
    first = false;
    const ShownValue& v = q.read(analysis);
    // The block's heading stays with the lines below it when its own value overflowed.
    if (heading && v.shown) WriteAt(console, q.pageRow - 1, column, style.heading);
    if (!written(q)) continue;
    console.Locate(q.pageRow, column);
    const std::string label = std::string(q.label) + "=";
    const std::string suffix = PageSuffix(q.unit);
    std::string text = ResultLineText(label, v.value, v.error, v.decimals, suffix);
    // A number beyond the measurable range (written with a positive exponent, eight digits
    // or more) makes a line too long for its row: it ends at the screen's edge with a ">"
    // rather than running on into the next row's results. Lines of ordinary numbers are
    // left as they always were written.
    const auto room = static_cast<std::size_t>(kScreenColumns + 1 - column);
    const std::string numbers =
        text.substr(label.size(), text.size() - label.size() - suffix.size());
    if (text.size() > room && numbers.find("E+") != std::string::npos) {
      text = text.substr(0, room - 1) + ">";
    }
    console.WriteLine(text);
  }
  console.SetColour(kWhite);
}

// The result texts start 22 columns into a panel.
constexpr int kResultColumnOffset = 22;

// The whole-sample moments: `momentTotal` once the saturated-fraction correction has
// replaced `moment`; without the correction `moment` still holds them and `momentTotal`
// may not have been filled for this sample.
const std::vector<float>& WholeSampleMoment(const Curve& curve, bool corrected) {
  return corrected ? curve.momentTotal : curve.moment;
}

void DrawRemanencePanel(Console& console, const Sample& sample, const SampleAnalysis& analysis) {
  const RemanenceResults& results = analysis.remanence;
  const RemanenceCurve& curve = sample.remanence;
  const int column = FirstColumnOf(Panel::Remanence) + kResultColumnOffset;
  DrawPlotFrame(console, Panel::Remanence, sample.name, curve.fieldMax, curve.momentMax);
  DrawCurve(console, curve, WholeSampleMoment(curve, results.saturatedFound), kWhite, kWhite);
  WriteResultLines(console, analysis, ResultBlock::RemanenceWhole, column);
  if (results.saturatedFound) DrawCurve(console, curve, curve.moment, kBrown, kBrown);
  WriteResultLines(console, analysis, ResultBlock::RemanenceSaturated, column);
}

// The loop's texts and its saturated-fraction curve are interleaved as the analysis
// produces them: the whole-sample block covers the whole loop, the saturated loop covers
// that block where they meet, and the yellow and brown blocks cover the saturated loop.
void DrawHysteresisPanel(Console& console, const Sample& sample, const SampleAnalysis& analysis) {
  const HysteresisResults& results = analysis.hysteresis;
  const HysteresisLoop& loop = sample.hysteresis;
  const int column = FirstColumnOf(Panel::Hysteresis) + kResultColumnOffset;
  DrawPlotFrame(console, Panel::Hysteresis, sample.name, loop.fieldMax, loop.momentMax);
  DrawCurve(console, loop, WholeSampleMoment(loop, results.highFieldFound), kWhite, kWhite);
  WriteResultLines(console, analysis, ResultBlock::LoopWhole, column);
  if (results.highFieldFound) DrawCurve(console, loop, loop.moment, kBrown, kBrown);
  WriteResultLines(console, analysis, ResultBlock::Susceptibility, column);
  WriteResultLines(console, analysis, ResultBlock::LoopSaturated, column);
}

// The warning's phrases, in the program's Portuguese.

constexpr std::size_t kRoom = 40;  // row 29 from column 41 to the end of the row
constexpr char kPlusMinus = '\xF1';  // CP437

// A percentage as the page shows it: one decimal below 10, none from there to 999.
std::string Percent(double share) {
  const double percent = 100 * share;
  if (!std::isfinite(percent) || percent >= 999.5) return "999+%";
  char text[16];
  std::snprintf(text, sizeof text, percent < 9.95 ? "%.1f%%" : "%.0f%%", percent);
  return text;
}

// A ratio near 1: "x1.9", "x0.52", "x12", "x99+".
std::string Factor(double factor) {
  if (!std::isfinite(factor) || factor >= 99.5) return "x99+";
  char text[16];
  std::snprintf(text, sizeof text,
                factor < 0.995 ? "x%.2f" : (factor < 9.95 ? "x%.1f" : "x%.0f"), factor);
  return text;
}

std::string Phrase(const ResultWarning& w) {
  const bool loop = w.curve == ResultCurve::Loop;
  const double value = w.value, reference = w.reference;
  switch (w.doubt) {
    case ResultDoubt::NoFit:
      return loop ? "Aviso: sem ajuste possivel: incl. local"
                  : "Aviso rem.: sem ajuste: incl. local";
    case ResultDoubt::NegativeHc:
      return "Aviso: Hc negativo (fracao saturada)";
    case ResultDoubt::NegativeHcr:
      return "Aviso: Hcr negativo (fracao saturada)";
    case ResultDoubt::BeyondData:
      return loop ? "Aviso: Hc alem dos campos medidos" : "Aviso: Hcr alem dos campos medidos";
    case ResultDoubt::MsAboveMeasured:
      return "Aviso: Ms acima do maior momento medido";
    case ResultDoubt::MrsMsAboveOne:
      return "Aviso: Mrs/Ms acima de 1";
    case ResultDoubt::KsatAboveK0:
      return "Aviso: Ksat/K0 acima de 100%";
    case ResultDoubt::LocalMsDiffers:
      return "Aviso: Ms local difere do ajuste (" + Factor(value / reference) + ")";
    case ResultDoubt::OpenLoop:
      return "Aviso: laco aberto no ajuste (" + Percent(value / reference) + " Ms)";
    case ResultDoubt::ModelDependent:
      return "Aviso: Ms depende do modelo (" + Factor(value / reference) + ")";
    case ResultDoubt::UncertainSaturation:
      return std::string("Aviso: ") + (loop ? "Ms" : "Mrs") + " incerto (" + kPlusMinus +
             Percent(value / reference) + ")";
  }
  return "";
}

}  // namespace

void EnterAnalysisMode(Console& console) {
  console.SetMode(DisplayMode::Analysis);
  console.SetViewport(0, 0, 639, 463);
  console.ClearViewport();
}

void BeginSamplePage(Console& console) {
  // Row 30 lies below the viewport and keeps what it shows until the menu is rewritten.
  console.ClearViewport();
  console.SetColour(kWhite);
  WriteAt(console, kMenuRow, 1, kMenuLine);
  // The G item's words take the colours of the blocks that show what G saves.
  console.SetColour(kYellow);
  WriteAt(console, kMenuRow, 34, "K0");
  WriteAt(console, kMenuRow, 37, "Ksat");
  console.SetColour(kBrown);
  WriteAt(console, kMenuRow, 42, "param.frac.saturada");
  console.SetColour(kWhite);
}

void EraseMenuItem(Console& console, MenuItem item) {
  switch (item) {
    case MenuItem::Export:
      WriteAt(console, kMenuRow, 1, std::string(24, ' '));
      break;
    case MenuItem::Save:
      WriteAt(console, kMenuRow, 26, std::string(36, ' '));
      break;
    case MenuItem::Copying:
      WriteAt(console, kMenuRow, 1, std::string(80, ' '));
      WriteAt(console, kMenuRow, 1, "Copiando os resultados...");
      break;
  }
}

void DrawPlotFrame(Console& console, Panel panel, std::string_view name, float fieldMax,
                   float momentMax) {
  const int c = FirstColumnOf(panel);
  // A name longer than 40 columns runs on: on the left into the right half, which the right
  // panel's own copy then covers; on the right it wraps at column 80 onto row 2.
  console.Locate(1, c);
  console.WriteLine(name);
  console.Locate(2, c);
  if (panel == Panel::Remanence) {
    console.WriteLine("(remanesc.)");
  } else {
    console.Write("(histerese)");
  }

  // The plot box (-H, -M)..(H, M) fills the panel's half of the viewport; the window is
  // twice as wide, extending into the other half.
  const double h = WindowHalfSize(fieldMax);
  const double m = WindowHalfSize(momentMax);
  if (panel == Panel::Remanence) {
    console.SetWorldWindow(-h, -m, 3.0 * h, m);
  } else {
    console.SetWorldWindow(-3.0 * h, -m, h, m);
  }

  // RoundToDecimals keeps rounding correctly past 99999.99 uAm2; the label then carries
  // seven significant digits or the exponent form of NumberText.
  WriteAt(console, 1, c + 21, NumberText(RoundToDecimals(momentMax, 2)) + "uAm2");
  WriteAt(console, 16, c + 34, NumberText(RoundToDecimals(fieldMax, 0)) + "mT");

  console.WorldRectangleOutline(-h, -m, h, m, kLightGrey);
  console.WorldLine(-h, 0.0, h, 0.0, kLightGrey);
  console.WorldLine(0.0, -m, 0.0, m, kLightGrey);
}

void DrawCurve(Console& console, const Curve& curve, const std::vector<float>& moment,
               int markColour, int lineColour) {
  const double w = console.PixelsToWorldWidth(1.0f);
  const double h = console.PixelsToWorldHeight(1.0f);
  // Points 1 .. count+1: the prepared points and the closing point. A column too short for
  // an index ends the drawing there rather than reading past it.
  const std::size_t available = std::min({curve.field.size(), curve.fieldError.size(),
                                          curve.momentError.size(), moment.size()});
  const std::size_t last = static_cast<std::size_t>(std::max(curve.count, 0)) + 1;
  for (std::size_t i = 1; i <= last && i < available; ++i) {
    const double x = curve.field[i];
    const double y = moment[i];
    const double dx = curve.fieldError[i];
    const double dy = curve.momentError[i];
    console.WorldLine(x - dx, y, x + dx, y, kDarkGrey);
    console.WorldLine(x, y - dy, x, y + dy, kDarkGrey);
    console.WorldFilledRectangle(x - w, y - h, x + w, y + h, markColour);
    if (i > 1) console.WorldLine(x, y, curve.field[i - 1], moment[i - 1], lineColour);
  }
}

std::string WarningText(const SampleAnalysis& analysis) {
  if (analysis.warnings.empty()) return "";
  std::string text = Phrase(analysis.warnings.front());
  if (analysis.warnings.size() > 1) {
    const std::string more = " +" + std::to_string(analysis.warnings.size() - 1);
    if (text.size() + more.size() <= kRoom) text += more;
  }
  return text.substr(0, kRoom);
}

std::string_view MethodWord(HighFieldLineKind kind) {
  switch (kind) {
    case HighFieldLineKind::Fit:
      return "ajuste";
    case HighFieldLineKind::Ats:
      return "aprox.sat.";
    case HighFieldLineKind::Local:
      break;
  }
  return "";
}

void DrawSamplePage(Console& console, const Sample& sample, const SampleAnalysis& analysis) {
  console.SetColour(kWhite);
  if (analysis.remanence.present) DrawRemanencePanel(console, sample, analysis);
  if (analysis.hysteresis.present) DrawHysteresisPanel(console, sample, analysis);

  // A fit that gave a panel's saturated fraction is named beside the panel's title, in the
  // saturated fraction's colour.
  console.SetColour(kBrown);
  const std::string_view remanenceWord = MethodWord(analysis.remanence.highFieldCheck.used);
  if (analysis.remanence.present && analysis.remanence.saturatedFound && !remanenceWord.empty()) {
    WriteAt(console, 2, 13, remanenceWord);
  }
  const std::string_view loopWord = MethodWord(analysis.hysteresis.highFieldCheck.used);
  if (analysis.hysteresis.present && analysis.hysteresis.highFieldFound && !loopWord.empty()) {
    WriteAt(console, 2, 53, loopWord);
  }
  console.SetColour(kWhite);

  // The warning, last, on row 29 (free of result lines) in light red. It is written even
  // without a loop, when only the remanence curve's result is in doubt.
  const std::string warning = WarningText(analysis);
  if (!warning.empty()) {
    console.SetColour(kLightRed);
    WriteAt(console, kWarningRow, 41, warning.substr(0, 40));
    console.SetColour(kWhite);
  }
}

}  // namespace hystrem
