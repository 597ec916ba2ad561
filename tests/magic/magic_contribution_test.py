#!/usr/bin/env python3
"""The contribution of --magic DIR checked against the MagIC data model.

    magic_contribution_test.py MODEL_DIR HYSTREM EXAMPLES_DIR REALDATA_DIR SCRATCH

Exits 77 (the test is skipped) when MODEL_DIR, the data model's folder, is missing. The
contribution of the example file, and of the real IRM Fogo contribution imported, must
have no error; its only warnings are the contributor's metadata left empty. The
validator itself must find the faults of a few broken contributions.
"""

import json
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import validate_magic  # noqa: E402

FOGO = ("sources/Institute-for-Rock-Magnetism_2025_rockmagpy_workshop/2_MagIC_hysteresis/"
        "example_data/Fogo/fogo_magic.txt")
# What no measurement file says; the run leaves it to the contributor.
METADATA = {"reference", "location_type", "lat_s", "lat_n", "lon_w", "lon_e", "lat", "lon",
            "age_unit"}

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def contribution(hystrem, scratch, name, inputs, meta=None):
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    extra = []
    if meta is not None:
        extra = ["--magic-meta", os.path.join(scratch, name + ".csv")]
        with open(extra[1], "w", encoding="utf-8") as f:
            f.write(meta)
    run = subprocess.run([hystrem, "--batch", "--magic", folder] + extra + inputs,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    expect(run.returncode == 0, f"{name}: exit {run.returncode}: {run.stderr}")
    expect("still to fill in" in run.stderr, f"{name}: no word on the metadata")
    return folder, run.stderr


META = ("specimen,sample,site,location,lat,lon,geologic_class,geologic_type,lithology,"
        "location_type\n"
        "SED1-01,SED1-01,SED1,Core SED1,-23.5,-46.6,Sedimentary,Sediment Layer,Mud,Lake Core\n"
        "SED1-02A,,SED1,Core SED1,-23.5,-46.6,Sedimentary,Sediment Layer,Mud\n"
        "\"SED1-02B\",,SED1-B,Core SED1,-23.7,-46.5,Sedimentary,Sediment Layer,Mud\n"
        "NOT-MEASURED,,X\n")


def check_meta(model, hystrem, example, scratch):
    """Names and metadata from --magic-meta: the sites shared, the location's bounds from
    its sites, longitudes east; a specimen of the file that was not measured is named."""
    folder, said = contribution(hystrem, scratch, "meta", [example], META)
    tables = check_clean(model, folder, "meta")
    expect("line 5: specimen NOT-MEASURED is not among the samples analysed" in said, said)
    locations = {r[0]: r for r in tables["locations"].rows}
    expect(locations.get("Core SED1", [])[1:] ==
           ["Lake Core", "This study", "Sedimentary", "Mud", "-23.7", "-23.5", "313.4",
            "313.5"], f"meta: location {locations.get('Core SED1')}")
    samples = dict(zip(tables["samples"].values("sample"), tables["samples"].values("site")))
    expect(samples.get("SED1-02A") == "SED1" and samples.get("SED1-02B") == "SED1-B"
           and samples.get("SED1-03") == "SED1-03", f"meta: samples {samples}")
    expect(len(tables["sites"].rows) == 7, f"meta: {len(tables['sites'].rows)} sites")
    # Bad files stop the run before anything is written, naming the file and line.
    for name, text, message in [
        ("latitude", "specimen,lat\nSED1-01,95\n", "line 2: the latitude 95 is not"),
        ("column", "specimen,latitude\n", "line 1: unknown column \"latitude\""),
        ("twice", "specimen\nSED1-01\nSED1-01\n", "line 3: specimen SED1-01 is named twice"),
        ("cells", "specimen,lat\nSED1-01,1,2\n", "line 2: 3 cells"),
        ("no specimen column", "sample,site\n", "line 1: the first line names no specimen"),
    ]:
        path = os.path.join(scratch, "bad.csv")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(scratch, "bad")
        shutil.rmtree(out, ignore_errors=True)
        run = subprocess.run([hystrem, "--batch", "--magic", out, "--magic-meta", path,
                              example], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
        expect(run.returncode == 1 and f"{path}: {message}" in run.stderr
               and not os.path.exists(out), f"meta {name}: {run.returncode} {run.stderr}")


def check_clean(model, folder, name):
    for path in (folder, os.path.join(folder, "upload.txt")):
        tables = validate_magic.read_contribution(path)
        expect(sorted(t.name for t in tables) ==
               sorted(["contribution", "locations", "sites", "samples", "specimens",
                       "measurements"]), f"{path}: tables {[t.name for t in tables]}")
        errors, warnings = validate_magic.check(model, tables)
        expect(not errors, f"{path}: errors:\n  " + "\n  ".join(errors))
        for w in warnings:
            column = w.split("required column ")[-1].split(" ")[0]
            expect(column in METADATA, f"{path}: unexpected warning: {w}")
    return {t.name: t for t in validate_magic.read_contribution(folder)}


def check_example(tables):
    """What the validator cannot know: a row per experiment, each naming measurements of
    its own curve; the mass in kg."""
    specimens, measurements = tables["specimens"], tables["measurements"]
    rows = list(zip(specimens.values("specimen"), specimens.values("experiments"),
                    specimens.values("method_codes"), specimens.values("weight")))
    expect(("SED1-01", "SED1-01-LP-HYS", "LP-HYS", "0.00125") in rows, f"SED1-01: {rows[:2]}")
    # The remanence curve's rising fields are its IRM acquisition, named beside the backfield.
    expect(("SED1-01", "SED1-01-LP-IRM:SED1-01-LP-BCR-BF", "LP-BCR-BF", "0.00125") in rows,
           "backfield row")
    by_experiment = {}
    for e, code, field in zip(measurements.values("experiment"),
                              measurements.values("method_codes"),
                              measurements.values("treat_dc_field")):
        by_experiment.setdefault(e, set()).add(code)
        if code == "LP-BCR-BF":
            expect(float(field) <= 0, f"{e}: a backfield point at {field} T")
    for _, names, code, _ in rows:
        found = set().union(*(by_experiment.get(e, {"none"}) for e in names.split(":")))
        expect(found == ({"LP-HYS"} if code == "LP-HYS" else {"LP-IRM", "LP-BCR-BF"}),
               f"{names}: measurements {found}")
    loop = measurements.values("meas_field_dc")
    expect(all(v != "" for v, c in zip(loop, measurements.values("method_codes"))
               if c == "LP-HYS"), "a loop point without its field")


def batch_values(hystrem, inputs, extra=()):
    """name -> the batch table's values (not their uncertainties, which an import of the
    points estimates again: MagIC has no column for a field's)."""
    run = subprocess.run([hystrem, "--batch", *extra] + inputs, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    expect(run.returncode == 0, f"batch of {inputs}: {run.stderr}")
    lines = run.stdout.splitlines()
    header = lines[0].split(",")
    keys = ["hcr_total", "mrs_sat", "hcr_sat", "mrs_total", "hc_total", "k0", "ksat",
            "ms_sat", "hc_sat"]
    rows = {}
    for line in lines[1:]:
        cells = dict(zip(header, line.split(",")))
        rows[cells["name"]] = {k: cells[k] for k in keys}
    return rows


def check_round_trip(hystrem, example, folder):
    """The MagIC reader takes the contribution back to the same samples and values (the
    file's loops are centred already: --no-center keeps them as written)."""
    original = batch_values(hystrem, [example])
    again = batch_values(hystrem, [os.path.join(folder, "upload.txt")], ["--no-center"])
    expect(original.keys() == again.keys(), f"round trip: samples {list(again)}")
    for name, values in original.items():
        expect(again.get(name) == values, f"round trip: {name}: {values} against "
               f"{again.get(name)}")


def check_two_branch(tables):
    """A loop whose import measured both branches has their mean Mrs in hyst_mr_moment,
    and the description keeps the descending branch's."""
    specimens = tables["specimens"]
    rows = zip(specimens.values("method_codes"), specimens.values("hyst_mr_moment"),
               specimens.values("description"))
    loops = [(float(mr), json.loads(d)) for code, mr, d in rows if code == "LP-HYS"]
    expect(loops, "fogo: no loop")
    for mr, d in loops:
        expect(abs(mr - d["mrs_total_two_branch"] * 1e-6) <= 1e-12 * abs(mr) + 1e-15,
               f"fogo: hyst_mr_moment {mr}, two branches {d['mrs_total_two_branch']}")
        expect("mrs_total" in d and "mrs_total_error" in d and "high_field_method" in d,
               f"fogo: description {d}")


def check_mass(model, hystrem, scratch):
    """An instrument file imported without a mass (written with 1 g) has no weight and no
    mass-normalised values; with --mass it has both, the weight in kg."""
    loop = os.path.join(scratch, "loop.csv")
    fields = [500 - 10 * i for i in range(101)] + [-500 + 10 * i for i in range(1, 101)]
    with open(loop, "w", encoding="utf-8") as f:
        f.write("field (mT),moment (Am2)\n")
        for i, h in enumerate(fields):
            shift = 20 if i > 100 else -20
            f.write(f"{h},{1e-5 * math.tanh((h - shift) / 60) + 1e-9 * h:.6e}\n")
    for name, extra, weight in [("massless", [], ""), ("mass", ["--mass", "0.5"], "0.0005")]:
        folder = os.path.join(scratch, name)
        shutil.rmtree(folder, ignore_errors=True)
        run = subprocess.run([hystrem, "--batch", "--magic", folder, *extra, loop],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        expect(run.returncode == 0, f"{name}: {run.stderr}")
        tables = check_clean(model, folder, name)
        specimens = tables["specimens"]
        row = dict(zip(specimens.columns, specimens.rows[0]))
        expect(row["weight"] == weight, f"{name}: weight {row['weight']!r}")
        for column in ("hyst_ms_mass", "hyst_mr_mass", "susc_chi_mass"):
            expect((row[column] != "") == (weight != ""), f"{name}: {column} {row[column]!r}")
        expect(row["hyst_ms_moment"] != "" and 0 < float(row["hyst_xhf"]) < 1e-9,
               f"{name}: moments {row['hyst_ms_moment']!r}, hyst_xhf {row['hyst_xhf']!r} m3")


def check_validator_finds(model):
    """Broken contributions the validator must refuse, each by the error it names."""
    good = ("tab\tspecimens\nspecimen\tsample\tmethod_codes\tcitations\tgeologic_classes\t"
            "geologic_types\tlithologies\tweight\thyst_ms_moment\thyst_ms_mass\n"
            "S1\tS1\tLP-HYS\tThis study\tNot Specified\tNot Specified\tNot Specified\t"
            "0.001\t1.5e-4\t0.15\n"
            ">>>>>>>>>>\ntab\tsamples\nsample\tsite\n"
            "S1\tX\n")
    cases = [
        ("moment in uAm2", ("\t1.5e-4\t", "\t150.1\t"), "not plausible in Am^2"),
        ("mass in g", ("\t0.001\t", "\t1.25\t"), "not plausible in kg"),
        ("no sample column", ("\tsample\tmethod", "\tsamplex\tmethod"), "sample is missing"),
        ("sample not in samples", ("S1\tS1\t", "S1\tS2\t"), "'S2' is not in samples.sample"),
        ("unknown method code", ("\tLP-HYS\t", "\tLP-HYST\t"), "not a method code"),
        ("geology outside the vocabulary", ("\tNot Specified\t0.001", "\tRock\t0.001"),
         "not in the vocabulary lithology"),
        ("mass-normalised without weight", ("\t0.001\t1.5e-4", "\t\t1.5e-4"),
         "has no weight"),
        ("not a number", ("\t1.5e-4\t", "\t1.5e-4x\t"), "is not a Number"),
    ]
    tables = validate_magic.parse_tables(good, "good")
    errors, _ = validate_magic.check(model, tables)
    expect(not any("specimens" in e for e in errors), f"the good fixture: {errors}")
    for name, (old, new), message in cases:
        expect(old in good, f"{name}: the fixture has no {old!r}")
        errors, _ = validate_magic.check(model, validate_magic.parse_tables(
            good.replace(old, new, 1), name))
        expect(any(message in e for e in errors), f"{name}: not found; errors: {errors}")


def main(argv):
    model_dir, hystrem, examples, realdata, scratch = argv[1:6]
    if not os.path.isfile(os.path.join(model_dir, "data_model.json")):
        print(f"skipped: no MagIC data model in {model_dir} (set HYSTREM_MAGIC_MODEL_DIR)")
        return 77
    model = validate_magic.Model(model_dir)
    os.makedirs(scratch, exist_ok=True)
    check_validator_finds(model)
    example, _ = contribution(hystrem, scratch, "example", [os.path.join(examples, "SED1")])
    check_example(check_clean(model, example, "example"))
    check_round_trip(hystrem, os.path.join(examples, "SED1"), example)
    check_meta(model, hystrem, os.path.join(examples, "SED1"), scratch)
    check_mass(model, hystrem, scratch)
    fogo = os.path.join(realdata, FOGO)
    if os.path.isfile(fogo):
        folder, _ = contribution(hystrem, scratch, "fogo", [fogo])
        check_two_branch(check_clean(model, folder, "fogo"))
    else:
        print(f"the Fogo contribution is not in {realdata} (HYSTREM_REALDATA_DIR): "
              "its part is skipped")
    for f in failures:
        print(f"FAILED: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
