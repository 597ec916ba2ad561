#pragma once
// A file of specimens' masses for a multi-specimen import (--masses FILE): one line per
// specimen, its name, its mass and the mass's unit (g, mg or kg), separated by commas, tabs
// or semicolons; a first line that gives no mass is a header and is passed over.
//
//   specimen,mass,unit
//   KMK242,2.1,mg
//   S1,0.25,g

#include <string>
#include <vector>

namespace hystrem {

struct MassEntry {
  std::string name;  // CP437, as a specimen's name is
  double massG = 0;
  long line = 0;
};

// The entries of the file's lines (decoded). Throws HystremError naming the file and line
// for a line without a name, a mass that is not a positive number, an unknown unit and a
// name given twice.
std::vector<MassEntry> ParseMassLines(const std::string& path,
                                      const std::vector<std::string>& lines);

}  // namespace hystrem
