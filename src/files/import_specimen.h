#pragma once
// Instrument and database files turned into measurement-file blocks.
//
// The readers of the instrument formats (a header each; importers.h lists them and
// recognises their files) only parse: each gives
// `ImportedSpecimen`s with the curves as measured (fields in mT, moments in uAm2, in
// measuring order, each point with the line it came from). `ArrangeSpecimen`
// then builds the two curves in the order the analysis needs, drops and reports the points
// that break that order, and gives every point its uncertainties; `MeasurementBlockText`
// writes the result as one AMO block in the form the write-back keeps unchanged.

#include <optional>
#include <string>
#include <vector>

#include "files/quality_line.h"

namespace hystrem {

// A note about the input, for standard error: the file and line it concerns (line 0 for
// the file as a whole) and the text.
struct ImportWarning {
  std::string file;
  long line = 0;
  std::string message;
};

// "FILE: line L: MESSAGE", as errors are printed.
std::string WarningText(const ImportWarning& warning);

struct ImportPoint {
  double fieldMt = 0;
  double momentUam2 = 0;
  // Uncertainties as the file gives them (VFTB files give the moment's).
  std::optional<double> fieldErrorMt;
  std::optional<double> momentErrorUam2;
  std::optional<double> timeS;  // when the point was measured, where the file says
  long line = 0;    // line of the input file
  int segment = 0;  // measuring segment as the file marks it (MicroMag: blank lines)
};

// One measured curve in measuring order.
struct ImportCurve {
  std::string file;   // input file the points come from
  std::string label;  // experiment or file name, for the note and the messages
  std::vector<ImportPoint> points;
  bool empty() const { return points.empty(); }
};

struct ImportedSpecimen {
  std::string name;  // CP437 bytes
  // What follows the sample's name in `name` (" 300K" for a loop of a file that holds
  // several), kept when --name renames the sample.
  std::string nameSuffix;
  std::string note;  // CP437 bytes
  std::optional<double> massG;
  std::string massSource;  // where the mass was read, for the messages
  std::string massCaution;  // a doubt about the mass's unit, said when the mass is written
  ImportCurve loop;        // the hysteresis loop as measured, initial curve included
  ImportCurve backfield;   // DCD or backfield curve: remanence after reverse fields
  ImportCurve irm;         // IRM acquisition: remanence after rising forward fields
  // Field that saturated the specimen before its backfield curve; unknown when empty.
  std::optional<double> saturatingFieldMt;
  // Largest field the specimen met in experiments of the inputs that are not in this
  // block (a database file may hold several measurements of one specimen); 0 when none.
  double otherFieldMaxMt = 0;
  // The temperature the loop was measured at, where the file says (the mean of its points).
  std::optional<double> temperatureK;
  std::vector<ImportWarning> warnings;
};

// One point of a REM or HIS line.
struct MeasurementPoint {
  float fieldMt = 0;
  float fieldErrorMt = 0;
  float momentUam2 = 0;
  float momentErrorUam2 = 0;
};

// A specimen in the order and form of a measurement-file block.
struct ImportedSample {
  std::string name;
  std::string note;
  float massG = 1;
  bool massKnown = false;  // false: no mass was given, and 1 g is written
  std::vector<MeasurementPoint> remanence;   // REM lines
  std::vector<MeasurementPoint> hysteresis;  // HIS lines
  int remanenceRise = 0;     // acquisition points, the saturating-field point included
  int hysteresisRise = 0;    // first-rise points before the positive tip
  std::vector<ImportWarning> warnings;  // the specimen's own, then those of the ordering
  // The loop's figures (a quality line goes into the block when there is a loop), and the
  // summary's lines on how the curves were processed.
  std::optional<ImportQuality> quality;
  std::vector<std::string> processing;
};

// What is done to a loop before it is written (--no-center, --drift linear): the linear
// drift over measuring order that closes the loop at +Hmax is removed when asked; then
// the loop's centre (B0, M0) is removed from every point of the loop.
struct LoopProcessing {
  bool center = true;
  bool linearDrift = false;
};

// A closure error above this share of Ms, with no drift removed, is warned about.
inline constexpr double kClosureWarningPercent = 2;

// Uncertainties that replace the estimated ones for every point (--field-error and
// --moment-error).
struct UncertaintyOverride {
  std::optional<float> fieldErrorMt;
  std::optional<float> momentErrorUam2;
};

// The uncertainties of a point whose file gives none are estimated from its curve (see
// loop_processing.h): the moment's from the scatter of the points about a smooth curve
// through their neighbours (for a loop, the larger of that and the scatter of the ascending
// branch turned onto the descending one, which also holds slow noise), the field's from
// the scatter of the field readings about their steps. Where a curve is too short for an
// estimate, or shows no scatter above the resolution of its numbers (fields on exact
// steps are set values, not readings), the default rule stands in, and the summary says
// so: the field to 0.2 % of its value but never below 0.1 mT (a Hall probe's calibration
// share and its resolution near zero field); the moment to 0.1 % of the largest moment of
// its curve but never below 0.001 uAm2 (the noise of a vibrating-sample magnetometer at
// 1E-9 Am2).
// Puts a curve read from `path` into the specimen by its fields: a loop where they reach
// both ways beyond 1 % of the largest |field|, a backfield curve where only reverse fields
// do, an IRM acquisition curve otherwise. Gives which: "hysteresis loop", "backfield curve" or
// "IRM acquisition curve".
std::string PlaceCurveByItsFields(ImportedSpecimen& specimen, const std::string& path,
                                  std::vector<ImportPoint> points);

float DefaultFieldErrorMt(double fieldMt);
float DefaultMomentErrorUam2(double curveMomentMaxUam2);

// Builds the two curves of a measurement-file block from the measured ones:
//
// HIS, in measuring order as the analysis reads it: the first rise up to the positive tip
// (the initial curve when the loop has one, otherwise the ascending branch from its first
// point at zero or positive field), then the descending branch from the positive tip to
// the most negative field. The first rise keeps its longest strictly rising run of points
// below the tip field; the descending branch its longest strictly falling run.
//
// REM: the IRM acquisition points below the saturating field (longest strictly rising
// run), then the saturating-field point, whose moment is the backfield curve's remanence
// at zero field (its first point), then the remaining backfield points as negative fields
// in measuring order (longest strictly falling run).
//
// The loop is processed first as LoopProcessing says, and its figures kept in `quality`.
// Every point left out is reported with its file and line; so are branches not used.
// When the specimen has no mass, 1 is written and a warning says so.
ImportedSample ArrangeSpecimen(const ImportedSpecimen& specimen,
                               const UncertaintyOverride& uncertainties,
                               const LoopProcessing& processing = {});

// The block's lines, each ended by CR LF: "AMO",name,mass,note, the quality line when
// there is one, then the REM and the HIS lines, texts quoted and numbers in NumberText
// form.
std::string MeasurementBlockText(const ImportedSample& sample);

}  // namespace hystrem
