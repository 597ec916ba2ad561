#pragma once
// Quantum Design data files: the PPMS VSM option and the MPMS3 (VSM and DC scans), and
// the older MPMS MultiVu files of the same form.
//
// A file opens with "[Header]": comment lines (";"), TITLE, INFO lines with the sample's
// material (its name), comment and mass (mg), then "[Data]", a line of comma-separated
// column names with their units ("Magnetic Field (Oe)", "Moment (emu)", "M. Std. Err.
// (emu)", "Temperature (K)", ...) and comma-separated rows, a cell empty where the row has
// no such value. One file often holds several measurements one after the other: loops at
// several temperatures, an initial curve before a loop, a temperature sweep at a fixed
// field. The reader splits the rows into parts of one temperature and into loops, and
// gives one specimen per loop; every other part is left out and said in the summary.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/import_specimen.h"

namespace hystrem {

// True when a file's first line is that of a Quantum Design data file ("[Header]").
bool IsQuantumDesignFirstLine(std::string_view line);

// Points of one temperature belong together while each stays within this of their mean:
// 0.5 K, or 1 % of the temperature above 50 K (a cryostat's regulation at room
// temperature wanders by a few tenths of a kelvin; loops at 2, 4, 6 K stay apart).
double TemperatureToleranceK(double temperatureK);

// What a file gave: a specimen per loop in measuring order, and the summary's lines on
// what else the file held (parts left out, rows without a moment).
struct QuantumDesignImport {
  std::vector<ImportedSpecimen> specimens;
  std::vector<std::string> summary;
};

// Reads the lines of one file (decoded, without line ends; line n is element n - 1).
// Each loop is named after the header's sample material (the file's base name when there
// is none) and its temperature ("KMK242 300K"), with the header's mass when it gives one.
// Throws HystremError naming the file and line for a file without field and moment
// columns, with unknown units or cells that are not numbers, for a file without data rows,
// and for one that holds no loop (the message says what it holds).
QuantumDesignImport ReadQuantumDesignLines(const std::string& path,
                                           const std::vector<std::string>& lines);

}  // namespace hystrem
