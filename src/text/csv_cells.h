#pragma once
// The cells of one line of a comma-separated table as spreadsheets write it: commas between
// cells, a quoted cell may hold commas and doubled quotes. A CR ending the line is no part
// of its last cell.

#include <string>
#include <string_view>
#include <vector>

namespace hystrem {

std::vector<std::string> CsvCells(std::string_view line);

}  // namespace hystrem
