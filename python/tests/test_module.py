"""The module against the program: the batch table cell for cell, read and analyse against
the batch, curves written and read back, errors with file and line, figures, the Day plot
and the import, each compared with what the program itself writes."""

import csv
import io
import math
import re
import threading

import numpy as np
import pytest

import hystrem
from conftest import EXAMPLES, TEST_DATA, realdata_files, run_program


def program_table(*arguments):
    """The program's CSV with its units line: (header, units, rows of cell texts)."""
    status, out, err = run_program("--batch", "--units", *arguments)
    assert status == 0, err
    rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
    return rows[0], rows[1], rows[2:]


def assert_frame_is_table(frame, header, units, rows):
    assert list(frame.columns) == header
    assert frame.attrs["units"] == {name: unit for name, unit in zip(header, units) if unit}
    assert len(frame) == len(rows)
    for r, row in enumerate(rows):
        for name, unit, text in zip(header, units, row):
            cell = frame[name].iloc[r]
            where = f"row {r} ({row[1]}), column {name}"
            if not unit:
                assert cell == text, where
            elif text == "":
                assert math.isnan(cell), where
            else:
                assert cell == float(text), where


@pytest.mark.parametrize("high_field", ["auto", "fit:0.8", "ats", "local"])
def test_batch_is_the_programs_table_on_the_example(example, high_field):
    frame = hystrem.batch([example], high_field=high_field)
    assert_frame_is_table(frame, *program_table("--high-field", high_field, example))


@pytest.mark.parametrize("path", realdata_files())
def test_batch_is_the_programs_table_on_real_data(path):
    assert_frame_is_table(hystrem.batch([path]), *program_table(path))


def test_batch_of_several_files_and_of_a_threaded_one(tmp_path, example):
    # A file of 1 MB or more is read on several threads: the rows are the same.
    big = tmp_path / "BIG.VSM"
    block = example.read_bytes()
    big.write_bytes(block * (1024 * 1024 // len(block) + 1))
    frame = hystrem.batch([example, big], jobs=4)
    assert_frame_is_table(frame, *program_table("--jobs", "1", example, big))
    assert len(frame) > 8 * 50


def test_analyse_with_a_carried_state_gives_the_batch_rows(example):
    frame = hystrem.batch([example])
    state = hystrem.AnalysisState()
    for r, sample in enumerate(hystrem.read(example)):
        result = hystrem.analyse(sample, state=state)
        for name in frame.columns:
            expected, got = frame[name].iloc[r], result[name]
            assert got == expected or (got != got and expected != expected), (r, name)
    first = hystrem.analyse(hystrem.read(example)[0])
    hcr = first.results["hcr_total"]
    assert (hcr.value, hcr.error, hcr.unit) == (frame["hcr_total"][0], frame["hcr_total_error"][0], "mT")
    assert first.method == frame["high_field_method"][0]
    assert first.warnings == []


def test_results_not_found_are_nan_and_the_doubts_are_listed():
    # A loop whose fit range has too few points: the fit falls back, and says so.
    field = np.array([0, 100, 200, 300, 200, 100, 0, -100, -200, -300], dtype=np.float32)
    moment = np.array([0, 6, 9, 10, 9.5, 8, 3, -6, -9, -10], dtype=np.float32)
    loop = hystrem.Curve(field, moment, np.full(10, 0.5), np.full(10, 0.05))
    result = hystrem.analyse(hystrem.Sample("S", 1.0, loop=loop), high_field="fit")
    assert not result.results["hcr_total"].found  # no remanence curve
    assert math.isnan(result["hcr_total"])
    assert result.results["hc_total"].found
    assert result.method == "fit (loop local)"
    assert result.warnings and result.warnings[0].startswith("loop: no high-field fit possible")


def test_curves_read_as_the_file_holds_them(example):
    lines = list(csv.reader(io.StringIO(example.read_text("cp437"))))
    samples = hystrem.read(example)
    at = -1
    points = {}
    for line in lines:
        key = line[0].upper()[:3] if line else ""
        if key == "AMO":
            at += 1
            assert samples[at].name == line[1] and samples[at].mass == np.float32(line[2])
        elif key in ("REM", "HIS"):
            points.setdefault((at, key), []).append([np.float32(x) for x in line[1:5]])
    assert at + 1 == len(samples) == 8
    for (index, key), expected in points.items():
        curve = samples[index].remanence if key == "REM" else samples[index].loop
        got = np.column_stack([curve.field, curve.field_error, curve.moment, curve.moment_error])
        assert got.dtype == np.float32
        np.testing.assert_array_equal(got, np.array(expected, dtype=np.float32))


def test_curves_round_trip_through_a_written_file(tmp_path, example):
    samples = hystrem.read(example)
    rebuilt = [hystrem.Sample(s.name, s.mass, s.note,
                              remanence=hystrem.Curve(s.remanence.field, s.remanence.moment,
                                                      s.remanence.field_error, s.remanence.moment_error),
                              loop=hystrem.Curve(s.loop.field, s.loop.moment,
                                                 s.loop.field_error, s.loop.moment_error))
               for s in samples]
    copy = tmp_path / "COPY.VSM"
    hystrem.write(copy, rebuilt)
    again = hystrem.read(copy)
    assert [(s.name, s.mass, s.note) for s in again] == [(s.name, s.mass, s.note) for s in samples]
    for a, b in zip(samples, again):
        for curve in ("remanence", "loop"):
            for column in ("field", "field_error", "moment", "moment_error"):
                np.testing.assert_array_equal(getattr(getattr(a, curve), column),
                                              getattr(getattr(b, curve), column))
    # The same points give the same results, whichever file holds them.
    original, written = hystrem.batch([example]), hystrem.batch([copy])
    numbers = [c for c in original.columns if c in original.attrs["units"]]
    assert original[numbers].equals(written[numbers])


def test_a_curve_needs_columns_of_one_length():
    with pytest.raises(ValueError, match="moment needs as many values as field"):
        hystrem.Curve([1, 2, 3], [1, 2])


# Damaged files: the module's error is the program's, with its file and line.
DAMAGED = [
    # name, content, line of the error
    ("a letter in a number", "AMO,S1,1,\r\nREM,10,.5,3x8,1\r\n", 2),
    ("a point line cut short at the end", "AMO,S1,1,\r\nREM,10,.5,38,1\r\nHIS,0,.5\r\n", 4),
    ("a mass that is no number", "AMO,S1,1,\r\nHIS,0,.5,0,.2\r\nAMO,S2,heavy,\r\n", 3),
]


@pytest.mark.parametrize("name,content,line", DAMAGED, ids=[d[0] for d in DAMAGED])
def test_errors_carry_the_programs_message_with_file_and_line(tmp_path, name, content, line):
    path = tmp_path / "BAD.VSM"
    path.write_bytes(content.encode())
    status, _, err = run_program("--batch", path)
    assert status == 1
    message = err.splitlines()[0].removeprefix("hystrem: ")
    for call in (lambda: hystrem.read(path), lambda: hystrem.batch([path])):
        with pytest.raises(hystrem.HystremError) as caught:
            call()
        error = caught.value
        assert (error.file, error.line) == (str(path), line)
        assert str(error).splitlines()[0] == message
        assert message == f"{path}: line {line}: {error.message}"


def test_a_missing_file_and_bad_options(tmp_path):
    with pytest.raises(hystrem.HystremError) as caught:
        hystrem.read(tmp_path / "NONE.VSM")
    assert (caught.value.file, caught.value.line) == (str(tmp_path / "NONE.VSM"), 0)
    with pytest.raises(hystrem.HystremError, match="NONE.VSM"):
        hystrem.batch([tmp_path / "NONE.VSM"])
    with pytest.raises(ValueError, match="--high-field fit:F needs 0 < F < 1"):
        hystrem.batch([EXAMPLES / "SED1.VSM"], high_field="fit:2")
    with pytest.raises(ValueError, match="--high-field"):
        hystrem.analyse(hystrem.read(EXAMPLES / "SED1.VSM")[0], high_field="steep")
    with pytest.raises(TypeError, match="unknown option 'format'"):
        hystrem.batch([EXAMPLES / "SED1.VSM"], format="json")


def test_figures_are_the_programs(tmp_path, example):
    status, _, err = run_program("--batch", "--plots", tmp_path / "figures", example)
    assert status == 0, err
    state = hystrem.AnalysisState()
    figures = [hystrem.figure(hystrem.analyse(s, state=state)) for s in hystrem.read(example)]
    assert all(f._repr_svg_() == f for f in figures)
    written = [p.read_text("utf-8") for p in (tmp_path / "figures").glob("*.svg")]
    assert sorted(figures) == sorted(written)
    png = hystrem.figure(hystrem.read(example)[0], format="png")
    assert png.startswith(b"\x89PNG\r\n\x1a\n")
    pdf = hystrem.figure(hystrem.read(example)[0], format="pdf")
    assert pdf.startswith(b"%PDF-") and b"+DejaVuSans" in pdf
    with pytest.raises(ValueError, match="svg, png or pdf"):
        hystrem.figure(hystrem.read(example)[0], format="eps")


def assert_same_drawing(got, expected):
    """The same SVG but for coordinates placed from the table's seven-digit values: every
    text between the numbers equal, every number within a hundredth of a unit."""
    number = re.compile(r"-?\d+(?:\.\d+)?")
    assert number.split(got) == number.split(expected)
    for a, b in zip(number.findall(got), number.findall(expected)):
        assert abs(float(a) - float(b)) <= 0.011, (a, b)


@pytest.mark.parametrize("options,keywords", [
    ([], {}),
    (["--day-plot-values", "saturated", "--day-plot-log"], {"values": "saturated", "log": True}),
    (["--day-plot-labels", "--day-plot-mixing"], {"labels": True, "mixing": True}),
    (["--day-plot-bcr", "both"], {"bcr": "both"}),
    (["--day-plot-bcr", "loop", "--day-plot-values", "saturated"],
     {"bcr": "loop", "values": "saturated"}),
])
def test_day_plot_is_the_programs(tmp_path, example, options, keywords):
    out = tmp_path / "day.svg"
    copy = tmp_path / "S2.VSM"
    copy.write_bytes(example.read_bytes())
    status, _, err = run_program("--batch", "--high-field", "fit", "--day-plot", out, *options,
                                 example, copy)
    assert status == 0, err
    expected = out.read_text("utf-8")
    frame = hystrem.batch([example, copy], high_field="fit")
    assert hystrem.day_plot(frame, **keywords) == expected
    # A frame that did not come from hystrem.batch (here: its record dropped) is placed
    # from its cells, seven digits each.
    frame.attrs.clear()
    assert_same_drawing(hystrem.day_plot(frame, **keywords), expected)


def test_day_plot_of_some_rows_and_none(example):
    frame = hystrem.batch([example])
    some = frame[frame["mass"] > 1]
    assert 0 < len(some) < len(frame)
    everyone, drawn = hystrem.day_plot(frame, labels=True), hystrem.day_plot(some, labels=True)
    plotted = [name for name in frame["name"] if f">{name}<" in everyone]
    assert set(some["name"]) - set(plotted) and set(plotted) - set(some["name"])
    for name in plotted:
        assert (f">{name}<" in drawn) == (name in set(some["name"])), name
    with pytest.raises(ValueError, match="no row has both ratios"):
        hystrem.day_plot(frame.iloc[:0])


def test_import_gives_the_programs_samples(tmp_path):
    inputs = [TEST_DATA / "import/S1.hys", TEST_DATA / "import/S1.dcd"]
    out = tmp_path / "S1.VSM"
    status, _, err = run_program("--import", out, "--mass", "0.25", *inputs)
    assert status == 0, err
    imported = hystrem.import_files(inputs, mass=0.25)
    expected = hystrem.read(out)
    assert [(s.name, s.mass, s.quality) for s in imported] == [(s.name, s.mass, s.quality) for s in expected]
    for a, b in zip(imported, expected):
        np.testing.assert_array_equal(a.loop.moment, b.loop.moment)
        np.testing.assert_array_equal(a.remanence.field, b.remanence.field)
    assert imported[0].quality["mrs_total_two_branch"] == pytest.approx(20) and imported[0].file == ""
    uncentred = hystrem.import_files(inputs, mass=0.25, center=False)
    assert (imported[0].quality["corrections"], uncentred[0].quality["corrections"]) == (
        "centrado", "sem centragem")


def test_import_errors(tmp_path):
    text = tmp_path / "notes.txt"
    text.write_text("nothing an instrument wrote\n")
    with pytest.raises(hystrem.HystremError) as caught:
        hystrem.import_files([text])
    assert (caught.value.file, caught.value.line) == (str(text), 1)
    with pytest.raises(ValueError, match="--mass"):
        hystrem.import_files([TEST_DATA / "import/S1.hys"], mass=-1)


def test_analyses_run_side_by_side_in_threads(example):
    # Nothing is shared between calls: threads analysing at once get the batch's rows.
    expected = hystrem.batch([example])
    frames = [None] * 4

    def work(i):
        frames[i] = hystrem.batch([example])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for frame in frames:
        assert frame.equals(expected)


def test_a_hidden_tail_is_a_warning(tmp_path, example):
    hidden = tmp_path / "HIDDEN.VSM"
    text = example.read_bytes()
    cut = text.index(b"AMO", 10)
    hidden.write_bytes(text[:cut] + b"\x1a" + text[cut:])
    for call in (hystrem.read, lambda p: hystrem.batch([p])):
        with pytest.warns(hystrem.HystremWarning, match="Ctrl-Z"):
            call(hidden)


def test_the_example_is_left_as_it_is():
    before = (EXAMPLES / "SED1.VSM").read_bytes()
    hystrem.batch([EXAMPLES / "SED1.VSM"])
    hystrem.read(EXAMPLES / "SED1.VSM")
    assert (EXAMPLES / "SED1.VSM").read_bytes() == before
