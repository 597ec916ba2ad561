#pragma once
// MagIC text files (data model 3): tab-delimited tables, each opened by a line "tab" (or
// "tab delimited") and the table's name, then its column names; several tables in one
// file are separated by a line of ">" characters.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/import_specimen.h"

namespace hystrem {

struct MagicRow {
  long line = 0;  // line of the file
  std::vector<std::string> cells;
};

struct MagicTable {
  std::string name;  // "measurements", "specimens", ...
  std::vector<std::string> columns;
  std::vector<MagicRow> rows;
  long headerLine = 0;
  // Index of a column; -1 when the table has none of that name.
  int Column(std::string_view column) const;
  // A row's cell of a column; empty when the column or the cell is missing.
  std::string Cell(const MagicRow& row, int column) const;
};

struct MagicFile {
  std::string path;
  std::vector<MagicTable> tables;
};

// True when a file's first line opens a MagIC table.
bool IsMagicFirstLine(std::string_view line);

// Reads every table of the file. Throws HystremError for a file that holds no table, for a
// table without its column names, and for tables of the older data model (version 2).
MagicFile ReadMagicFile(const std::string& path);

// The loops (LP-HYS), backfield curves (LP-BCR-BF, LP-IRM-DCD) and IRM acquisition curves
// (LP-IRM) of every measurements table in `files`, one specimen per MagIC specimen. Fields
// are meas_field_dc for loops and treat_dc_field for remanence curves (each falling back on
// the other), in T; moments are magn_moment (Am2), or magn_mass (Am2/kg) times the
// specimen's weight from a specimens table of any of the files (or `massG` when no table
// gives one). The mass of the block is that weight. A specimen measured more than once
// (two loops, or more backfield curves than loops) gives one specimen per loop, named
// "NAME#1", "NAME#2", ... in measuring order, each remanence curve joining the loop
// measured nearest in time; the warnings say which experiments went where.
std::vector<ImportedSpecimen> MagicSpecimens(const std::vector<MagicFile>& files,
                                             std::optional<double> massG,
                                             std::vector<ImportWarning>& warnings);

// Seconds since 1970 of an ISO 8601 time ("2009-11-23T15:18:00.000-06:00"); nothing
// when the text is not such a time.
std::optional<double> ParseIsoTime(std::string_view text);

}  // namespace hystrem
