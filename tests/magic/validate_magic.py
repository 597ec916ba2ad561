#!/usr/bin/env python3
"""Checks MagIC tables against the MagIC data model (standard library only).

    validate_magic.py MODEL_DIR PATH...

MODEL_DIR holds data_model.json, method_codes.json and the controlled vocabularies
(controlled_vocabularies*.json). Each PATH is a table file ("tab\tNAME" on its first
line), an upload text file (tables separated by ">>>>>>>>>>" lines) or a folder of table
files; the tables of one PATH form one contribution, so that the in(...) references are
checked between them. Prints one line per error and per warning; exits 1 when there is an
error, 0 otherwise.

What is checked, table by table: the table is one of the model's; every column is one of
that table's; the required() columns (and requiredUnlessSynthetic(), for natural
specimens) are there; each cell has its column's type (Number, Integer, List, String,
Timestamp), lies within the column's min()/max(), holds vocabulary items for cv(...),
method codes for type("method_codes"), values of the named table for in(...) and is
unique for unique(); numbers are plausible for the column's unit (a moment in Am^2, a
field in T, a mass in kg), which catches a value written in uAm2, mT or g; mass-normalised
columns have a weight beside them. An empty cell of a required column is a warning: the
metadata it needs (a latitude, a location type) is the contributor's to fill before
upload.
"""

import glob
import json
import math
import os
import re
import sys

SEPARATOR = ">>>>>>>>>>"


def load_json(path):
    with open(path, encoding="utf-8-sig") as f:  # the model starts with a byte-order mark
        return json.load(f)


class Model:
    def __init__(self, folder):
        self.tables = load_json(os.path.join(folder, "data_model.json"))["tables"]
        codes = load_json(os.path.join(folder, "method_codes.json"))
        self.method_codes = {c["code"] for part in codes.values() for c in part["codes"]}
        self.vocabularies = {}
        for path in sorted(glob.glob(os.path.join(folder, "controlled_vocabularies*.json"))):
            for name, vocabulary in load_json(path).items():
                items = vocabulary.get("items", []) if isinstance(vocabulary, dict) else []
                self.vocabularies[name] = {str(i.get("item", "")).lower() for i in items}


class Table:
    def __init__(self, name, columns, rows, source):
        self.name, self.columns, self.rows, self.source = name, columns, rows, source

    def values(self, column):
        if column not in self.columns:
            return None
        at = self.columns.index(column)
        return [row[at] if at < len(row) else "" for row in self.rows]


def parse_tables(text, source):
    """The tables of a file: one, or several separated by ">>>>>>>>>>" lines."""
    if text.startswith("\ufeff"):
        text = text[1:]
    tables = []
    block, first = [], 1
    lines = text.split("\n")
    for number, line in enumerate(lines + [SEPARATOR], 1):
        line = line.rstrip("\r")
        if line.strip() == SEPARATOR:
            if any(l.strip() for l in block):
                tables.append(parse_table(block, source, first))
            block, first = [], number + 1
        else:
            block.append(line)
    return tables


def parse_table(lines, source, first):
    while lines and not lines[-1].strip():
        lines.pop()
    head = lines[0].split("\t")
    if len(head) < 2 or head[0].strip() not in ("tab", "tab delimited"):
        raise ValueError(f"{source}: line {first}: not a MagIC table (\"tab\\tNAME\" expected)")
    if len(lines) < 2:
        raise ValueError(f"{source}: line {first}: table {head[1]} has no header line")
    columns = lines[1].split("\t")
    while columns and columns[-1] == "":  # a spreadsheet's trailing tabs
        columns.pop()
    rows = [line.split("\t") for line in lines[2:]]
    for i, row in enumerate(rows):
        if len(row) > len(columns) and any(c for c in row[len(columns):]):
            raise ValueError(f"{source}: line {first + 2 + i}: more cells than columns")
    return Table(head[1].strip(), columns, rows, source)


# The largest magnitude a value of each unit may plausibly have; a value past it was
# written in another unit (uAm2 for Am2, mT for T, g for kg).
PLAUSIBLE = {"Am^2": 1.0, "T": 30.0, "kg": 1.0, "m^3": 1e-3, "m^3/kg": 1e-2, "Am^2/kg": 1e3,
             "K": 2000.0}
NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
INTEGER = re.compile(r"^[+-]?\d+$")
TIMESTAMP = re.compile(r"^\d{4}(-\d\d(-\d\d([T ]\d\d:\d\d(:\d\d(\.\d+)?)?(Z|[+-]\d\d:?\d\d)?)?)?)?$")
ARGUMENT = re.compile(r'^(\w+)\((.*)\)$')


def validations(column):
    out = []
    for v in column.get("validations", []):
        m = ARGUMENT.match(v)
        if m:
            args = [a.strip().strip('"') for a in m.group(2).split(",")] if m.group(2) else []
            out.append((m.group(1), args))
    return out


def items(cell, kind):
    return [i for i in cell.split(":")] if kind == "List" else [cell]


def check(model, tables):
    """Errors and warnings of one contribution, as lists of strings."""
    errors, warnings = [], []
    by_name = {}
    for t in tables:
        if t.name not in model.tables:
            errors.append(f"{t.source}: table {t.name} is not one of the data model's")
            continue
        if t.name in by_name:
            errors.append(f"{t.source}: table {t.name} appears twice")
        by_name[t.name] = t
    for t in by_name.values():
        columns = model.tables[t.name]["columns"]
        where = f"{t.source}: {t.name}"
        for c in t.columns:
            if c not in columns:
                errors.append(f"{where}: column {c!r} is not in the data model")
        seen = set()
        for c in t.columns:
            if c in seen:
                errors.append(f"{where}: column {c} appears twice")
            seen.add(c)
        for name, column in columns.items():
            rules = validations(column)
            required = any(r in ("required", "requiredUnlessSynthetic") for r, _ in rules)
            values = t.values(name)
            if values is None:
                if required:
                    errors.append(f"{where}: required column {name} is missing")
                continue
            if any(r == "downloadOnly" for r, _ in rules) and any(values):
                warnings.append(f"{where}: column {name} is the database's own "
                                "(downloadOnly): an upload's is not taken")
            empty = sum(1 for v in values if v == "")
            if required and empty:
                warnings.append(f"{where}: required column {name} is empty in {empty} of "
                                f"{len(values)} rows (the contributor's metadata)")
            check_cells(model, by_name, where, name, column, rules, values, errors)
        check_pairs(where, t, by_name, errors)
    return errors, warnings


def check_cells(model, by_name, where, name, column, rules, values, errors):
    kind = column["type"]
    unit = column.get("unit")
    reported = set()

    def error(row, message):
        key = (message.split(":")[0], name)
        if len(reported) < 5 and message not in reported:  # a few per column are enough
            reported.add(message)
            errors.append(f"{where}: row {row + 1}: {name}: {message}")

    for row, cell in enumerate(values):
        if cell == "":
            continue
        if cell != cell.strip():
            error(row, f"blanks around {cell!r}")
        for item in items(cell, kind):
            if kind in ("Number", "Integer"):
                if not (INTEGER if kind == "Integer" else NUMBER).match(item):
                    error(row, f"{item!r} is not a {kind}")
                    continue
                x = float(item)
                if not math.isfinite(x):
                    error(row, f"{item!r} is not finite")
                for r, args in rules:
                    if r in ("min", "max") and args and re.match(r"^-?[\d.]+$", args[0]):
                        bound = float(args[0])
                        if (r == "min" and x < bound) or (r == "max" and x > bound):
                            error(row, f"{item} is outside {r}({args[0]})")
                if unit in PLAUSIBLE and abs(x) > PLAUSIBLE[unit]:
                    error(row, f"{item} is not plausible in {unit}")
            elif kind == "Timestamp":
                if not TIMESTAMP.match(item):
                    error(row, f"{item!r} is not an ISO 8601 time")
            elif item == "":
                error(row, "an empty item in the list")
        for r, args in rules:
            if r == "cv" and args:
                vocabulary = model.vocabularies.get(args[0])
                if vocabulary is None:
                    continue  # a vocabulary the model folder does not ship
                for item in items(cell, kind):
                    if item.lower() not in vocabulary:
                        error(row, f"{item!r} is not in the vocabulary {args[0]}")
            elif r == "type" and args == ["method_codes"]:
                for item in items(cell, kind):
                    if item not in model.method_codes:
                        error(row, f"{item!r} is not a method code")
            elif r == "in" and args:
                table, _, target = args[0].partition(".")
                other = by_name.get(table)
                if other is None or other.values(target) is None:
                    error(row, f"refers to {args[0]}, which the contribution does not have")
                    continue
                known = set(other.values(target))
                for item in items(cell, kind):
                    if item not in known:
                        error(row, f"{item!r} is not in {args[0]}")
    if any(r == "unique" for r, _ in validations(column)):
        filled = [v for v in values if v != ""]
        if len(set(filled)) != len(filled):
            errors.append(f"{where}: {name}: values repeat, and must be unique")


def check_pairs(where, t, by_name, errors):
    """Mass-normalised values need the mass they were normalised by: the row's weight, or
    in the measurements table its specimen's."""
    weights = t.values("weight")
    if t.name == "measurements" and "specimens" in by_name:
        specimens = by_name["specimens"]
        weighed = {s for s, w in zip(specimens.values("specimen") or [],
                                     specimens.values("weight") or []) if w != ""}
        weights = [("1" if s in weighed else "") for s in t.values("specimen") or []]
    if weights is None and t.name == "measurements":
        return  # a table of measurements alone: its specimens' masses are not at hand
    for c in t.columns:
        if not c.endswith("_mass"):
            continue
        values = t.values(c)
        for row, v in enumerate(values):
            if v != "" and (weights is None or weights[row] == ""):
                errors.append(f"{where}: row {row + 1}: {c} is mass-normalised, and the row "
                              "has no weight")
                break


def read_contribution(path):
    if os.path.isdir(path):
        tables = []
        for name in sorted(os.listdir(path)):
            full = os.path.join(path, name)
            if name.endswith(".txt") and os.path.isfile(full):
                with open(full, encoding="utf-8") as f:
                    parsed = parse_tables(f.read(), full)
                if len(parsed) == 1:  # the upload file of several tables is read on its own
                    tables += parsed
        return tables
    with open(path, encoding="utf-8") as f:
        return parse_tables(f.read(), path)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    model = Model(argv[1])
    failed = False
    for path in argv[2:]:
        try:
            errors, warnings = check(model, read_contribution(path))
        except (OSError, ValueError, UnicodeDecodeError) as e:
            errors, warnings = [str(e)], []
        for e in errors:
            print(f"error: {e}")
        for w in warnings:
            print(f"warning: {w}")
        print(f"{path}: {len(errors)} errors, {len(warnings)} warnings")
        failed = failed or bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
