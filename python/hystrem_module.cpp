// The compiled part of the Python module `hystrem` (hystrem._core): the program's own
// libraries reached from Python, with no analysis of its own.
//
// How the pieces meet: `read` takes the samples of a measurement file with the batch
// run's SampleStream; `analyse` runs AnalyseSample on a copy of one (the state carried
// between samples is an AnalysisState object the caller owns, or a fresh one); the batch
// table is the program's `--batch` itself (RunBatch into a string), its CSV cut into
// columns here, so that a frame holds the table's columns and cells exactly; a single
// analysis forms its row with the same CSV writer. Figures and the Day plot are the
// program's figures, drawn from the same results. hystrem/__init__.py turns the columns
// into a pandas DataFrame and adds what is only Python (warnings, temporary files).
//
// Errors: the files' HystremError becomes hystrem.HystremError with the file, the line and
// the message; a bad option value (std::invalid_argument from the command line's parser)
// becomes ValueError. The GIL is released while files are read and samples analysed. No
// state lives in the module: every call works on what it is given.

#include <algorithm>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/curves/analysis_state.h"
#include "analysis/curves/result_registry.h"
#include "analysis/curves/results.h"
#include "analysis/curves/sample.h"
#include "app/batch.h"
#include "app/batch_table_writer.h"
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/figure_names.h"
#include "app/import_command.h"
#include "app/magic_export.h"
#include "app/parallel_batch.h"
#include "app/table_writers.h"
#include "display/day_plot.h"
#include "display/figure.h"
#include "display/sample_figure.h"
#include "files/import_specimen.h"
#include "files/measurement_file.h"
#include "files/sample_stream.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "text/cp437.h"
#include "text/number_text.h"

namespace py = pybind11;

namespace hystrem {
namespace {

// A sample as Python holds it: as read (the loaded points only), with the file it came
// from and the import's figures.
struct PySample {
  Sample sample;
  std::string file;
  std::optional<ImportQuality> quality;
};

// A sample's analysis: the sample as the analysis prepared it (mirrored points, the
// saturated fraction's moments) and what was found.
struct PyAnalysis {
  PySample sample;  // as given
  Sample prepared;
  SampleAnalysis analysis;
};

// One column of loaded points (index 1 to count) as a new numpy array.
py::array_t<float> Column(const Curve& curve, const std::vector<float> Curve::*column) {
  const std::vector<float>& values = curve.*column;
  py::array_t<float> array(curve.count);
  float* out = array.mutable_data();
  for (int i = 1; i <= curve.count; ++i) out[i - 1] = values[static_cast<std::size_t>(i)];
  return array;
}

// A curve from arrays of equal length (the errors may be omitted: 0 each).
Curve CurveFrom(const py::array_t<float, py::array::c_style | py::array::forcecast>& field,
                const py::array_t<float, py::array::c_style | py::array::forcecast>& moment,
                const std::optional<py::array_t<float, py::array::c_style | py::array::forcecast>>& fieldError,
                const std::optional<py::array_t<float, py::array::c_style | py::array::forcecast>>& momentError) {
  const auto n = field.size();
  const auto same = [n](const auto& a, const char* what) {
    if (a.ndim() != 1 || a.size() != n) {
      throw std::invalid_argument(std::string(what) + " needs as many values as field (" +
                                  std::to_string(n) + "), in one dimension");
    }
  };
  if (field.ndim() != 1) throw std::invalid_argument("field needs one dimension");
  same(moment, "moment");
  if (fieldError) same(*fieldError, "field_error");
  if (momentError) same(*momentError, "moment_error");
  Curve curve;
  for (py::ssize_t i = 0; i < n; ++i) {
    curve.AppendLoadedPoint(field.at(i), fieldError ? fieldError->at(i) : 0.0f, moment.at(i),
                            momentError ? momentError->at(i) : 0.0f);
  }
  return curve;
}

// The import's figures as a dict named by the table's quality columns, or None.
py::object QualityDict(const std::optional<ImportQuality>& quality) {
  if (!quality) return py::none();
  py::dict figures;
  for (const QualityColumn& column : QualityColumns()) {
    const std::optional<float>& value = (*quality).*column.value;
    figures[column.name] = value ? py::cast(static_cast<double>(*value)) : py::none();
  }
  figures["corrections"] = quality->corrections;
  return figures;
}

// The options of a call as the command line takes them, parsed by the program's own parser
// (its messages for a bad value): `words` are option words such as {"--high-field", "fit"}.
CommandLine ParsedOptions(std::vector<std::string> words) {
  words.insert(words.begin(), "--batch");
  words.push_back("--");
  words.push_back("x");
  return ParseCommandLine(words);
}

AnalysisOptions AnalysisOptionsOf(const std::string& highField) {
  return ParsedOptions({"--high-field", highField}).analysis;
}

// The cells of a CSV table as the program writes it (RFC 4180 quoting, CR LF line ends).
std::vector<std::vector<std::string>> CsvCells(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A number cell as a double (the decimal the table shows); an empty cell is NaN.
double CellNumber(const std::string& cell, const std::string& column) {
  if (cell.empty()) return std::numeric_limits<double>::quiet_NaN();
  double value = 0;
  const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  if (error != std::errc() || end != cell.data() + cell.size()) {
    throw std::logic_error("column " + column + ": not a number: " + cell);
  }
  return value;
}

// The table's columns: their names and units, from the CSV writer's two header lines
// (a text column has no unit).
struct TableHeader {
  std::vector<std::string> names, units;
};

TableHeader Header() {
  std::ostringstream text;
  auto writer = MakeCsvWriter(text, true);
  writer->Finish();
  const auto rows = CsvCells(text.str());
  if (rows.size() != 2 || rows[0].size() != rows[1].size()) {
    throw std::logic_error("the CSV writer's header is not two lines of equal length");
  }
  return {rows[0], rows[1]};
}

// The table as columns: a list of str for a text column, a float64 array for the others.
py::list Columns(const TableHeader& header, const std::vector<std::vector<std::string>>& rows,
                 std::size_t first) {
  py::list columns;
  const std::size_t count = rows.size() - first;
  for (std::size_t c = 0; c < header.names.size(); ++c) {
    if (header.units[c].empty()) {
      py::list texts(count);
      for (std::size_t r = 0; r < count; ++r) {
        texts[r] = py::str(rows[first + r].at(c));
      }
      columns.append(std::move(texts));
    } else {
      py::array_t<double> numbers(static_cast<py::ssize_t>(count));
      double* out = numbers.mutable_data();
      for (std::size_t r = 0; r < count; ++r) out[r] = CellNumber(rows[first + r].at(c), header.names[c]);
      columns.append(std::move(numbers));
    }
  }
  return columns;
}

// The program's batch run over `arguments` (the files and the options as its command line
// takes them), its table cut into columns. Returns (status, columns, standard error's text).
py::tuple Batch(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"--batch"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const CommandLine line = ParseCommandLine(words);
  std::ostringstream out, err;
  int status = 0;
  std::vector<std::vector<std::string>> rows;
  {
    py::gil_scoped_release release;
    status = RunBatch(line, out, err);
    if (status == kExitOk) rows = CsvCells(out.str());
  }
  if (status != kExitOk) return py::make_tuple(status, py::none(), err.str());
  const TableHeader header = Header();
  if (rows.empty() || rows[0] != header.names) {
    throw std::logic_error("the batch table does not begin with the CSV writer's header");
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() != header.names.size()) {
      throw std::logic_error("row " + std::to_string(r) + " of the batch table has " +
                             std::to_string(rows[r].size()) + " cells, not " +
                             std::to_string(header.names.size()));
    }
  }
  return py::make_tuple(status, Columns(header, rows, 1), err.str());
}

// The program's import into `arguments`' output file. Returns (status, standard output,
// standard error).
py::tuple Import(const std::vector<std::string>& arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  std::ostringstream out, err;
  int status = 0;
  {
    py::gil_scoped_release release;
    status = RunImport(line, out, err);
  }
  return py::make_tuple(status, out.str(), err.str());
}

// The samples of a measurement file in file order, and the warning about a Ctrl-Z that hides
// samples behind it (empty without one).
py::tuple Read(const std::string& path) {
  std::vector<PySample> samples;
  std::string warning;
  {
    py::gil_scoped_release release;
    SampleStream stream(path);
    Sample sample;
    while (stream.Next(sample)) samples.push_back({sample, path, stream.quality()});
    const ReadEnd end = stream.end();
    if (end.hidesData) warning = UnreadTailWarning(path, end);
  }
  return py::make_tuple(std::move(samples), warning);
}

std::vector<MeasurementPoint> PointsOf(const Curve& curve) {
  std::vector<MeasurementPoint> points;
  for (int i = 1; i <= curve.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    points.push_back({curve.field[k], curve.fieldError[k], curve.moment[k], curve.momentError[k]});
  }
  return points;
}

// Writes the samples as a measurement file, in the form the import writes (texts quoted,
// numbers in the program's form, CR LF), replacing `path` in one step.
void Write(const std::string& path, const std::vector<PySample>& samples) {
  std::string content;
  for (const PySample& s : samples) {
    ImportedSample block;
    block.name = s.sample.name;
    block.note = s.sample.note;
    block.massG = s.sample.mass;
    block.remanence = PointsOf(s.sample.remanence);
    block.hysteresis = PointsOf(s.sample.hysteresis);
    block.quality = s.quality;
    content += MeasurementBlockText(block);
  }
  py::gil_scoped_release release;
  WriteFileAtomically(path, content);
}

PyAnalysis Analyse(const PySample& sample, const std::string& highField, AnalysisState* state) {
  const AnalysisOptions options = AnalysisOptionsOf(highField);
  PyAnalysis result{sample, sample.sample, {}};
  py::gil_scoped_release release;
  AnalysisState fresh;
  result.analysis = AnalyseSample(result.prepared, state != nullptr ? *state : fresh, options);
  return result;
}

// The analysis's batch-table row: (column names, cells as the table has them).
py::list Row(const PyAnalysis& a) {
  BatchSample row;
  row.file = a.sample.file;
  row.name = a.prepared.name;
  row.mass = a.prepared.mass;
  row.note = a.prepared.note;
  row.analysis = a.analysis;
  row.quality = a.sample.quality;
  std::ostringstream sink;
  auto writer = MakeCsvWriter(sink);
  std::string text;
  writer->FormatRow(row, 1, text);  // not row 0: no header before it
  const auto rows = CsvCells(text);
  const TableHeader header = Header();
  if (rows.size() != 1 || rows[0].size() != header.names.size()) {
    throw std::logic_error("an analysis's row does not have the table's columns");
  }
  return Columns(header, rows, 0);
}

std::string FigureSvgOf(const PyAnalysis& a) {
  py::gil_scoped_release release;
  return FigureSvg(MakeSampleFigure(a.prepared, a.analysis, FigureInfoOf(a.sample.file, a.analysis)).figure);
}

void WriteFigureOf(const PyAnalysis& a, const std::string& path, const std::string& format) {
  const std::optional<FigureFormat> named = FigureFormatNamed(format);
  if (!named) throw std::invalid_argument("format needs svg, png or pdf, not " + format);
  py::gil_scoped_release release;
  WriteFigure(path, MakeSampleFigure(a.prepared, a.analysis, FigureInfoOf(a.sample.file, a.analysis)).figure,
              *named);
}

// The Day plot points of a table's rows, one for each row (none where the row has not both
// ratios), drawn for any choice of the rows.
struct DayPointRows {
  bool saturated = false;
  std::vector<std::optional<DayPoint>> points;
  std::vector<std::string> names;  // UTF-8, to check a frame's rows against
};

// The source of Hcr by the word --day-plot-bcr takes.
DayPlotBcr DayPlotBcrNamed(const std::string& word) {
  if (word == "loop") return DayPlotBcr::Loop;
  if (word == "both") return DayPlotBcr::Both;
  if (word == "remanence") return DayPlotBcr::Remanence;
  throw std::invalid_argument("bcr needs remanence, loop or both, not " + word);
}

// The points of the batch run's rows over `arguments` (files named as the batch names
// them), exactly as its --day-plot takes them: each file analysed again as the batch
// analyses it.
DayPointRows PointsOfFiles(const std::vector<std::string>& arguments, const std::string& highField,
                           bool saturated, const std::string& bcrWord) {
  const DayPlotBcr bcr = DayPlotBcrNamed(bcrWord);
  const AnalysisOptions options = AnalysisOptionsOf(highField);
  DayPointRows rows;
  rows.saturated = saturated;
  py::gil_scoped_release release;
  for (const std::string& argument : arguments) {
    const std::string fileName = FindCaseBlind(MeasurementFileNameFor(FormCommandTail({argument})));
    SampleStream stream(fileName);
    AnalysisState state;
    Sample sample;
    while (stream.Next(sample)) {
      const SampleAnalysis analysis = AnalyseSample(sample, state, options);
      DayPoint point;
      rows.names.push_back(Cp437ToUtf8(sample.name));
      if (DayPointOf(fileName, sample.name, analysis, saturated, bcr, point)) {
        rows.points.emplace_back(std::move(point));
      } else {
        rows.points.emplace_back();
      }
    }
  }
  return rows;
}

// A result as the table's cells give it: value and uncertainty (NaN: an empty cell).
ShownValue Shown(double value, double error) {
  ShownValue v;
  v.shown = std::isfinite(value);
  v.value = v.shown ? static_cast<float>(value) : 0.0f;
  v.error = static_cast<float>(error);
  v.decimals = DecimalsForUncertainty(v.error);
  return v;
}

// The points of any table's rows from its cells: for each row its file, its name (UTF-8)
// and the values of the four results the total ratios are made of, of the two saturated
// ratios and of the loop's Brh and Mrs/Ms, each value then its uncertainty. The values are
// the table's seven digits, so a point may lie a little off the batch run's own.
DayPointRows PointsOfColumns(const std::vector<std::string>& files,
                             const std::vector<std::string>& names,
                             const std::vector<std::vector<double>>& values, bool saturated,
                             const std::string& bcrWord) {
  const DayPlotBcr bcr = DayPlotBcrNamed(bcrWord);
  if (values.size() != 16) throw std::logic_error("the Day plot needs 16 columns");
  for (const auto& column : values) {
    if (column.size() != files.size() || names.size() != files.size()) {
      throw std::logic_error("columns of different lengths");
    }
  }
  DayPointRows rows;
  rows.saturated = saturated;
  rows.names = names;
  for (std::size_t r = 0; r < files.size(); ++r) {
    const auto at = [&](int c) { return Shown(values[c][r], values[c + 1][r]); };
    SampleAnalysis a;
    a.remanence.present = true;
    a.hysteresis.present = true;
    a.remanence.hcrTotal = at(0);
    a.hysteresis.mrsTotal = at(2);
    a.hysteresis.msSat = at(4);
    a.hysteresis.hcSat = at(6);
    a.hysteresis.hcrHcSat = at(8);
    a.hysteresis.mrsMsSat = at(10);
    a.hysteresis.brh = at(12);
    a.hysteresis.mrsMsLoop = at(14);
    DayPoint point;
    if (DayPointOf(files[r], Utf8ToCp437(names[r]), a, saturated, bcr, point)) {
      rows.points.emplace_back(std::move(point));
    } else {
      rows.points.emplace_back();
    }
  }
  return rows;
}

// The Day plot of the rows `indices`, its title naming `files`: SVG text, or written to
// `path` in `format` (then ""). Returns (that text, the rows left out as (index, reason)):
// rows whose ratios have no place on the axes; a row without both ratios is no point.
py::tuple DrawDayPlot(const DayPointRows& rows, const std::vector<std::size_t>& indices,
                      const std::vector<std::string>& files, bool logAxes, bool labels,
                      bool mixing, const std::string& path, const std::string& format) {
  std::vector<DayPoint> points;
  py::list leftOut;
  for (const std::size_t r : indices) {
    if (r >= rows.points.size()) throw std::out_of_range("no row " + std::to_string(r));
    if (!rows.points[r]) continue;
    // A row left out is passed on all the same: the plot names it, as the batch's does.
    if (!DayPointPlottable(*rows.points[r], logAxes)) {
      leftOut.append(py::make_tuple(r, logAxes ? "a ratio of 0 or below has no place on log axes"
                                               : "a ratio below 0 or not finite"));
    }
    points.push_back(*rows.points[r]);
  }
  if (std::none_of(points.begin(), points.end(),
                   [logAxes](const DayPoint& p) { return DayPointPlottable(p, logAxes); })) {
    return py::make_tuple(std::string(), leftOut);
  }
  DayPlotOptions options;
  options.logAxes = logAxes;
  options.labels = labels;
  options.mixing = mixing;
  options.values = rows.saturated ? DayPlotValues::Saturated : DayPlotValues::Total;
  options.source = DayPlotSource(files);
  std::string svg;
  {
    py::gil_scoped_release release;
    if (!path.empty()) {
      WriteFigure(path, DayPlotFigure(points, options),
                  FigureFormatNamed(format).value_or(FigureFormat::Svg));
    } else {
      svg = FigureSvg(DayPlotFigure(points, options));
    }
  }
  return py::make_tuple(svg, leftOut);
}

}  // namespace
}  // namespace hystrem

PYBIND11_MODULE(_core, m) {
  using namespace hystrem;
  m.doc() = "The compiled part of hystrem: the program's libraries for Python.";

  // HystremError of the files becomes hystrem.HystremError(message, file, line).
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const HystremError& e) {
      const py::object type = py::module_::import("hystrem._errors").attr("HystremError");
      const py::object error = type(e.what(), e.file(), e.line(), e.message());
      PyErr_SetObject(type.ptr(), error.ptr());
    }
  });

  py::class_<Curve>(m, "Curve", "A remanence curve or a hysteresis loop: the points as loaded.")
      .def(py::init(&CurveFrom), py::arg("field"), py::arg("moment"),
           py::arg("field_error") = py::none(), py::arg("moment_error") = py::none())
      .def_property_readonly("field", [](const Curve& c) { return Column(c, &Curve::field); },
                             "field of each point, mT")
      .def_property_readonly("field_error",
                             [](const Curve& c) { return Column(c, &Curve::fieldError); },
                             "field uncertainty, mT")
      .def_property_readonly("moment", [](const Curve& c) { return Column(c, &Curve::moment); },
                             "moment of each point, uAm2")
      .def_property_readonly("moment_error",
                             [](const Curve& c) { return Column(c, &Curve::momentError); },
                             "moment uncertainty, uAm2")
      .def("__len__", [](const Curve& c) { return c.count; });

  py::class_<PySample>(m, "Sample", "One sample: name, mass, note, remanence curve and loop.")
      .def(py::init([](const std::string& name, float mass, const std::string& note,
                       const std::optional<Curve>& remanence, const std::optional<Curve>& loop) {
             PySample s;
             s.sample.name = Utf8ToCp437(name);
             s.sample.mass = mass;
             s.sample.note = Utf8ToCp437(note);
             if (remanence) s.sample.remanence = *remanence;
             if (loop) s.sample.hysteresis = *loop;
             return s;
           }),
           py::arg("name"), py::arg("mass") = 1.0f, py::arg("note") = "",
           py::arg("remanence") = py::none(), py::arg("loop") = py::none())
      .def_property_readonly("name", [](const PySample& s) { return Cp437ToUtf8(s.sample.name); })
      .def_property_readonly("mass", [](const PySample& s) { return s.sample.mass; })
      .def_property_readonly("note", [](const PySample& s) { return Cp437ToUtf8(s.sample.note); })
      .def_property_readonly("file", [](const PySample& s) { return s.file; })
      .def_property_readonly("remanence", [](const PySample& s) { return s.sample.remanence; })
      .def_property_readonly("loop", [](const PySample& s) { return s.sample.hysteresis; })
      .def_property_readonly("quality", [](const PySample& s) { return QualityDict(s.quality); });

  py::class_<AnalysisState>(m, "AnalysisState",
                            "The values the analysis carries from one sample to the next, as "
                            "a batch run carries them through a file.")
      .def(py::init<>());

  py::class_<PyAnalysis>(m, "_Analysis")
      .def_property_readonly("sample", [](const PyAnalysis& a) { return a.sample; })
      .def_property_readonly("method",
                             [](const PyAnalysis& a) { return HighFieldMethodText(a.analysis); })
      .def_property_readonly("warning",
                             [](const PyAnalysis& a) { return WarningDetail(a.analysis); })
      .def("_row", &Row)
      .def("_svg", &FigureSvgOf)
      .def("_write_figure", &WriteFigureOf);

  m.def("_read", &Read, py::arg("path"));
  m.def("_without_file", [](PySample s) {
    s.file.clear();
    return s;
  });
  m.def("_write", &Write, py::arg("path"), py::arg("samples"));
  m.def("_analyse", &Analyse, py::arg("sample"), py::arg("high_field"), py::arg("state"));
  m.def("_batch", &Batch, py::arg("arguments"));
  m.def("_import", &Import, py::arg("arguments"));
  py::class_<DayPointRows>(m, "_DayPointRows")
      .def_property_readonly("names", [](const DayPointRows& r) { return r.names; })
      .def("draw", &DrawDayPlot);
  m.def("_day_points_of_files", &PointsOfFiles);
  m.def("_day_points_of_columns", &PointsOfColumns);
  m.def("_header", [] {
    const TableHeader h = Header();
    return py::make_tuple(h.names, h.units);
  });
  m.def("_result_columns", [] {
    py::list columns;
    for (const ResultQuantity& q : ResultQuantities()) {
      columns.append(py::make_tuple(q.key, UnitText(q.unit), q.label));
    }
    return columns;
  });
  m.attr("__version__") = HYSTREM_VERSION;
}
