"""HYSTREM for Python: measurement files, their analysis, the batch table, figures.

The functions run the program's own libraries (the compiled part, hystrem._core), so a
result here is the program's result, cell for cell:

    import hystrem
    samples = hystrem.read("examples/SED1.VSM")        # Sample objects, curves as numpy
    result = hystrem.analyse(samples[0])              # values, uncertainties, units
    frame = hystrem.batch(["examples/SED1.VSM"])      # the --batch table as a DataFrame
    hystrem.figure(samples[0])                        # the sample's figure (SVG)
    hystrem.day_plot(frame)                           # the Day plot of the frame's rows

Errors are hystrem.HystremError (the program's message, with .file and .line); a bad
option value is ValueError. No state is kept between calls: what the analysis carries from
sample to sample is an AnalysisState that the caller passes along.
"""

import math
import os
import re
import shutil
import tempfile
import warnings

from ._errors import HystremError, HystremWarning
from . import _core
from ._core import AnalysisState, Curve, Sample

__version__ = _core.__version__
__all__ = [
    "AnalysisState", "Analysis", "Curve", "Figure", "HystremError", "HystremWarning", "Result",
    "Sample", "analyse", "batch", "day_plot", "figure", "import_files", "read", "units",
    "write",
]

_ERROR_LINE = re.compile(r"^(?P<file>.*?): line (?P<line>\d+): (?P<message>.*)$")


def _error_from(text):
    """The HystremError of a run's standard error: its first line without "hystrem: ",
    with the file and line it names; the lines after it (where the run stopped) follow."""
    lines = [line[len("hystrem: "):] if line.startswith("hystrem: ") else line
             for line in text.splitlines() if line and not line.startswith("hystrem: warning: ")]
    if not lines:
        return HystremError("the run failed without a message")
    first = lines[0]
    match = _ERROR_LINE.match(first)
    if match:
        return HystremError("\n".join(lines), match["file"], int(match["line"]), match["message"])
    file, _, message = first.partition(": ")
    if message and os.path.exists(file):
        return HystremError("\n".join(lines), file, 0, message)
    return HystremError("\n".join(lines), "", 0, first)


def _warn_lines(text):
    """What a run that went through said on standard error (a Ctrl-Z that hides samples, a
    quality line out of form, an import's notes), each line a HystremWarning."""
    for line in text.splitlines():
        for prefix in ("hystrem: warning: ", "hystrem: "):
            if line.startswith(prefix):
                line = line[len(prefix):]
                break
        if line:
            warnings.warn(line, HystremWarning, stacklevel=3)


def read(path):
    """The samples of a measurement file, in file order: a list of Sample (name, mass, note,
    file, remanence and loop as Curve with numpy arrays, quality: the import's figures or
    None)."""
    samples, warning = _core._read(os.fspath(path))
    if warning:
        warnings.warn(warning, HystremWarning, stacklevel=2)
    return samples


def write(path, samples):
    """Writes the samples as a measurement file in the program's form (as an import writes
    it), replacing the file in one step."""
    _core._write(os.fspath(path), list(samples))


def _option_words(options, allowed):
    words = []
    for key, value in options.items():
        if key not in allowed:
            raise TypeError(f"unknown option {key!r} (options: {', '.join(sorted(allowed))})")
        if value is None or value is False:
            continue
        option = "--" + key.replace("_", "-")
        kind = allowed[key]
        if kind is bool:
            words.append(option)
        elif kind == "path":
            words += [option, os.fspath(value)]
        else:
            words += [option, str(value)]
    return words


_IMPORT_OPTIONS = {"name": str, "mass": float, "field_error": float, "moment_error": float,
                   "center": bool, "drift": str}


def import_files(paths, **options):
    """Instrument files (MicroMag, MagIC, VFTB) as samples, as `hystrem --import` makes them:
    options name, mass (g), field_error (mT), moment_error (uAm2), center (True: remove
    the loop's offsets, as the import does by default), drift ("linear"). The import's
    notes are HystremWarning warnings."""
    options = dict(options)
    center = options.pop("center", True)
    words = _option_words(options, _IMPORT_OPTIONS)
    if not center:
        words.append("--no-center")
    paths = [os.fspath(p) for p in ([paths] if isinstance(paths, (str, os.PathLike)) else paths)]
    folder = tempfile.mkdtemp(prefix="hystrem-import-")
    try:
        out = os.path.join(folder, "IMPORT.VSM")
        status, _, err = _core._import(["--import", out, *words, "--", *paths])
        if status == 2:
            raise ValueError(_error_from(err).message)
        if status != 0:
            raise _error_from(err)
        _warn_lines(err)
        samples, _ = _core._read(out)
        return [_core._without_file(s) for s in samples]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class Result:
    """One result of a sample as the batch table gives it: value and uncertainty at full
    precision, both as the page shows them, and the unit. NaN where the table has an empty
    cell."""

    __slots__ = ("name", "label", "value", "error", "value_shown", "error_shown", "unit")

    def __init__(self, name, label, value, error, value_shown, error_shown, unit):
        self.name, self.label, self.value, self.error = name, label, value, error
        self.value_shown, self.error_shown, self.unit = value_shown, error_shown, unit

    @property
    def found(self):
        return not math.isnan(self.value)

    def __repr__(self):
        if not self.found:
            return f"Result({self.name}: not found)"
        return f"Result({self.name} = {self.value_shown} ± {self.error_shown} {self.unit})"


class Analysis:
    """What the analysis of one sample found. A mapping of the batch table's columns (one
    row of `hystrem --batch`), with the results as Result objects in `results`, the
    high-field method in `method` and the doubts in `warnings`."""

    def __init__(self, core):
        self._core = core
        self._cells = None  # the row, formed when first asked for

    @property
    def _row(self):
        if self._cells is None:
            names, units = _header()
            self._cells = {name: (column[0] if isinstance(column, list) else float(column[0]))
                           for name, column in zip(names, self._core._row())}
            self._units = {name: unit for name, unit in zip(names, units) if unit}
        return self._cells

    @property
    def units(self):
        _ = self._row
        return self._units

    @property
    def results(self):
        row = self._row
        return {name: Result(name, label, row[name], row[name + "_error"], row[name + "_shown"],
                             row[name + "_error_shown"], unit)
                for name, unit, label in _result_columns()}

    @property
    def sample(self):
        return self._core.sample

    @property
    def method(self):
        return self._core.method

    @property
    def warnings(self):
        text = self._core.warning
        return text.split("; ") if text else []

    def __getitem__(self, column):
        return self._row[column]

    def __iter__(self):
        return iter(self._row)

    def __len__(self):
        return len(self._row)

    def keys(self):
        return self._row.keys()

    def items(self):
        return self._row.items()

    def values(self):
        return self._row.values()

    def to_dict(self):
        return dict(self._row)

    def figure(self, format="svg"):
        return figure(self, format=format)

    def _repr_svg_(self):
        return self._core._svg()

    def __repr__(self):
        found = ", ".join(f"{r.name}={r.value_shown}±{r.error_shown}"
                          for r in self.results.values() if r.found)
        return f"Analysis({self.sample.name!r}: {found})"


def analyse(sample, high_field="auto", state=None):
    """The analysis of one sample, as its page gives it: high_field is the method of
    --high-field (auto, local, fit, fit:F, ats, ats:F); state an AnalysisState to carry the
    analysis's values from sample to sample as a batch run does through a file (a fresh
    one by default)."""
    return Analysis(_core._analyse(sample, str(high_field), state))


_BATCH_OPTIONS = {"high_field": str, "jobs": int, "save": bool, "plots": "path",
                  "plot_format": str}


def batch(paths, **options):
    """The table of `hystrem --batch` over the files as a pandas DataFrame: exactly its
    columns and cells (empty cells NaN, texts str); the units in frame.attrs["units"].
    Options: high_field, jobs, plots (a folder for the figures), plot_format, save (True:
    as if G were pressed on every sample and F at the end: the parameters are written
    into the files)."""
    import pandas
    paths = [os.fspath(p) for p in ([paths] if isinstance(paths, (str, os.PathLike)) else paths)]
    words = _option_words(options, _BATCH_OPTIONS)
    status, columns, err = _core._batch([*words, "--", *paths])
    if status == 2:
        raise ValueError(_error_from(err).message)
    if status != 0:
        raise _error_from(err)
    _warn_lines(err)
    names, unit_names = _header()
    frame = pandas.DataFrame(dict(zip(names, columns)), columns=names)
    for name, unit in zip(names, unit_names):
        if not unit:
            frame[name] = frame[name].astype(object)
    frame.attrs["units"] = {name: unit for name, unit in zip(names, unit_names) if unit}
    # What day_plot needs to place the rows as the batch run does.
    frame.attrs["hystrem_batch"] = {
        "paths": paths, "high_field": str(options.get("high_field") or "auto"),
        "files": list(dict.fromkeys(frame["file"])), "rows": len(frame)}
    return frame


def units():
    """The unit of each number column of the batch table."""
    names, unit_names = _header()
    return {name: unit for name, unit in zip(names, unit_names) if unit}


def _header():
    """The batch table's column names and units, as its CSV writer heads the table."""
    return _core._header()


def _result_columns():
    """The results of the table (name, unit, label), in the registry's order."""
    return _core._result_columns()


class Figure(str):
    """SVG text that a notebook shows as the picture."""

    def _repr_svg_(self):
        return str(self)

    def __repr__(self):
        return f"<hystrem.Figure: {len(self)} characters of SVG>"

    def save(self, path):
        with open(path, "w", encoding="utf-8") as out:
            out.write(self)


def _picture(write, format):
    if format == "svg":
        return None
    if format not in ("png", "pdf"):
        raise ValueError(f"format needs svg, png or pdf, not {format}")
    folder = tempfile.mkdtemp(prefix="hystrem-figure-")
    try:
        path = os.path.join(folder, "figure." + format)
        write(path)
        with open(path, "rb") as picture:
            return picture.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def figure(sample, format="svg", high_field="auto", state=None):
    """The figure of a sample (a Sample, analysed here, or an Analysis) as `--plots` draws
    it: SVG text (a Figure, which a notebook shows), or with format="png" or "pdf" the PNG
    or PDF bytes."""
    result = sample if isinstance(sample, Analysis) else analyse(sample, high_field, state)
    picture = _picture(lambda path: result._core._write_figure(path, format), format)
    return Figure(result._core._svg()) if picture is None else picture


_DAY_COLUMNS = ["hcr_total", "mrs_total", "ms_sat", "hc_sat", "hcr_hc_sat", "mrs_ms_sat", "brh",
                "mrs_ms_loop"]


def _day_point_rows(frame, saturated, bcr):
    """The Day plot points of the frame's rows and the row of each: the batch run's own
    points where the frame holds rows of a hystrem.batch table (their files analysed again
    as the batch analyses them), else points from the frame's cells."""
    made = frame.attrs.get("hystrem_batch")
    if made is not None and len(frame):
        rows = _core._day_points_of_files(made["paths"], made["high_field"], saturated, bcr)
        index = list(frame.index)
        names = rows.names
        if all(isinstance(i, int) and 0 <= i < len(names) and names[i] == n
               for i, n in zip(index, frame["name"])):
            return rows, index
    columns = []
    for name in _DAY_COLUMNS:
        for column in (name, name + "_error"):
            # A frame without the loop's columns places no point by the loop.
            cells = frame[column] if column in frame else [float("nan")] * len(frame)
            columns.append([float(v) for v in cells])
    rows = _core._day_points_of_columns([str(f) for f in frame["file"]],
                                        [str(n) for n in frame["name"]], columns, saturated, bcr)
    return rows, list(range(len(frame)))


def day_plot(frame, values="total", log=False, labels=False, mixing=False, format="svg",
             bcr="remanence"):
    """The Day plot of a batch frame's rows, as `--day-plot` draws it: values "total" (the
    whole sample's Mrs and Hcr over the saturated fraction's Ms and Hc, as the MagIC table
    has them) or "saturated"; log-log axes, the samples' names, the SD + MD mixing curve of
    magnetite; bcr "remanence" (Hcr of the remanence curve), "loop" (Bcr from Delta-M and
    the loop's Mrs/Ms for every sample with a loop) or "both" (the loop's where the
    remanence curve gives no ratios), as --day-plot-bcr. SVG text (a Figure), or with format="png" or "pdf" the PNG or PDF bytes. Rows
    of a hystrem.batch frame (or a selection of them) are placed exactly as the batch run places
    them; any other frame with the table's columns from its cells. Rows it cannot place
    are named in a HystremWarning."""
    if values not in ("total", "saturated"):
        raise ValueError(f"values needs total or saturated, not {values}")
    if bcr not in ("remanence", "loop", "both"):
        raise ValueError(f"bcr needs remanence, loop or both, not {bcr}")
    rows, indices = _day_point_rows(frame, values == "saturated", bcr)
    files = list(dict.fromkeys(str(f) for f in frame["file"]))
    made = frame.attrs.get("hystrem_batch")
    if made is not None and len(frame) == made["rows"]:
        files = made["files"]  # every file of the run, as its own Day plot names them
    left_out = []

    def draw(path="", picture="svg"):
        svg, left = rows.draw(indices, files, bool(log), bool(labels), bool(mixing), path, picture)
        left_out.extend(left)
        if not svg and not (path and os.path.exists(path)):
            raise ValueError("no row has both ratios in the physical range: no Day plot")
        return svg

    if format == "svg":
        picture = Figure(draw())
    else:
        picture = _picture(lambda path: draw(path, format), format)
    names = list(frame["name"])
    for row, why in left_out:
        position = indices.index(row)
        warnings.warn(f"{frame['file'].iloc[position]}: {names[position]} left out of the Day "
                      f"plot ({why})", HystremWarning, stacklevel=2)
    return picture
