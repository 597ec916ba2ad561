// The curve export: key E appends one block to the .PLT file beside the measurement file.
// A block is the sample's name line, then four sections of (field, moment) rows for
// i = 1 .. count + 1 of the prepared curves: RTOT and RSAT (whole-sample and saturated-
// fraction moments of the remanence curve), HTOT and HSAT (the same of the loop). The rows
// include the mirrored points and, last, the closing point.

#include "files/export_file.h"

#include "text/number_text.h"
#include "files/written_text.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace hystrem {

namespace {

// A column value, or 0 beyond the column's end: a curve the sample does not have is
// prepared to count 1 and then gives its zero point and closing point, never anything
// beyond what this sample holds.
float ValueOrZero(const std::vector<float>& column, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < column.size()
             ? column[static_cast<std::size_t>(i)]
             : 0.0f;
}

void AppendSection(std::string& block, const char* word, const Curve& curve,
                   const std::vector<float>& moments) {
  for (int i = 1; i <= curve.count + 1; ++i) {
    block += '"';
    block += word;
    block += "\",";
    block += NumberText(ValueOrZero(curve.field, i));
    block += ',';
    block += NumberText(ValueOrZero(moments, i));
    block += kLineEnd;
  }
}

}  // namespace

// Only the file's own name loses its last four characters (normally the extension): a
// name of four characters or fewer, which leaves nothing to cut, gets ".PLT" appended
// instead, so the export never lands in another directory or under a bare ".PLT".
std::string ExportFileName(const std::string& measurementFileName) {
  if (FileNameOf(measurementFileName).size() <= 4) return measurementFileName + ".PLT";
  return measurementFileName.substr(0, measurementFileName.size() - 4) + ".PLT";
}

void ExportCurves(const std::string& measurementFileName, const Sample& sample,
                  const SampleAnalysis& /*analysis*/, const std::string& name) {
  std::string block = TextItem(name);
  block += kLineEnd;
  AppendSection(block, "RTOT", sample.remanence, sample.remanence.momentTotal);
  AppendSection(block, "RSAT", sample.remanence, sample.remanence.moment);
  AppendSection(block, "HTOT", sample.hysteresis, sample.hysteresis.momentTotal);
  AppendSection(block, "HSAT", sample.hysteresis, sample.hysteresis.moment);

  // The block is written in one go and is whole or absent: a full disk cuts the file back.
  // The name is never followed through a link, and a measurement file whose own name ends
  // in .PLT would be its own export file: both are refused.
  const std::string exportName = ExportFileName(measurementFileName);
  if (RealPath(exportName) == RealPath(measurementFileName)) {
    throw HystremError(exportName, 0,
                       "Refused: the export file would be the measurement file itself (its "
                       "name ends in .PLT); give the measurement file another extension");
  }
  OutputFile out(exportName, OutputFile::Mode::Append, true);
  try {
    out.Write(block);
    out.Close();
  } catch (const HystremError& e) {
    throw HystremError(e.file(), e.line(),
                       e.message() +
                           " (nothing of this export was written; the file is as it was)");
  }
}

}  // namespace hystrem
