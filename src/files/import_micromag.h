#pragma once
// MicroMag VSM and AGM ASCII data files: hysteresis loops (with or without an initial
// curve) and remanence curves (IRM acquisition, DCD, or both), in cgs or SI units.

#include <string>
#include <string_view>

#include "files/import_specimen.h"

namespace hystrem {

// True when a file's first line is that of a MicroMag data file.
bool IsMicroMagFirstLine(std::string_view line);

// Reads one file into one specimen named after the file (its base name without the last
// extension). Throws HystremError naming the file and line for a file that is not a
// MicroMag data file of a loop or a remanence curve, for unknown units, and for data lines
// that are not numbers.
ImportedSpecimen ReadMicroMagFile(const std::string& path);

}  // namespace hystrem
