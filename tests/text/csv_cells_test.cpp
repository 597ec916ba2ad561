#include "text/csv_cells.h"

#include <gtest/gtest.h>

namespace hystrem {
namespace {

using Cells = std::vector<std::string>;

TEST(CsvCells, QuotedCellsKeepTheirCommasAndDoubledQuotes) {
  EXPECT_EQ(CsvCells(""), Cells{""});
  EXPECT_EQ(CsvCells("a,,b"), (Cells{"a", "", "b"}));
  EXPECT_EQ(CsvCells("a,b\r"), (Cells{"a", "b"}));  // the line's CR is no part of its cell
  EXPECT_EQ(CsvCells("\"x,y\",\"say \"\"hi\"\"\",z"), (Cells{"x,y", "say \"hi\"", "z"}));
  EXPECT_EQ(CsvCells(" a , b"), (Cells{" a ", " b"}));  // blanks are the caller's to trim
  EXPECT_EQ(CsvCells("\"open,to the end"), Cells{"open,to the end"});
}

}  // namespace
}  // namespace hystrem
