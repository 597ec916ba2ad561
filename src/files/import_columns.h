#pragma once
// Plain column files: a field, a moment and optionally their uncertainties in columns
// separated by commas, tabs or blanks, a line per point, any header lines before the
// first line of numbers. Which column is which comes from the header's names (a name with
// "field", "H" or "B"; one with "moment", "magnetization" or "M") or from --columns, the
// units from the names ("Field (mT)", "M [emu]", "moment / Am2") or from --field-unit and
// --moment-unit.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/import_specimen.h"

namespace hystrem {

// What the command line says of a plain column file.
struct ColumnOptions {
  // Column numbers counted from 1; 0 where not given. With --columns the field and moment
  // columns are given, the uncertainties' columns when listed.
  int field = 0, moment = 0, fieldError = 0, momentError = 0;
  std::string fieldUnit, momentUnit;  // as given; empty: from the file's header
  std::optional<double> massG;        // for a moment per unit mass (--mass)
};

// "--columns 1,2" or "1,2,3,4" (field, moment, field error, moment error; an empty item
// for an uncertainty the file lacks: "1,2,,3"). Throws std::invalid_argument.
void ParseColumnList(const std::string& text, ColumnOptions& options);

// The units the options take, for their messages: mT per unit of field, uAm2 per unit of
// moment (per g for a moment per unit mass); none for an unknown unit.
std::optional<double> FieldUnitMt(std::string unit);
struct MomentUnit {
  double uam2 = 0;
  bool perGram = false;  // times the mass in g
};
std::optional<MomentUnit> MomentUnitOf(std::string unit);

// True when a file's first line is a line of numbers, a header naming a field and a
// moment column, or a comment ("#" or "%" first).
bool IsColumnsFirstLine(std::string_view line);

// Reads the lines (decoded) of one file into one specimen named after the file: a loop
// when its fields have both signs, a backfield curve with reverse fields only, an IRM
// acquisition with forward fields only. A NaN or infinity is a warning naming its line,
// and the row is left out. Throws HystremError naming the file and line for units that
// are not known, a column that is not there, and a line that is not numbers among the data.
ImportedSpecimen ReadColumnLines(const std::string& path, const std::vector<std::string>& lines,
                                 const ColumnOptions& options);

}  // namespace hystrem
