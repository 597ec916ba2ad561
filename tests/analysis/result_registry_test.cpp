// The result registry holds together as every output reads it: one entry a key, each block
// in one run of the table, page rows that do not collide, each quantity read from its own
// curve's results, and decimal rules that say what the analysis does.

#include "analysis/curves/result_registry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/synthetic_curves.h"
#include "text/number_text.h"

namespace hystrem {
namespace {

TEST(ResultRegistry, KeysBlocksAndPageRowsHoldTogether) {
  std::set<std::string> keys;
  std::set<ResultBlock> closed;  // blocks the table has left behind
  std::map<ResultCurve, std::set<int>> rowsOf;  // the rows of each panel
  std::map<ResultBlock, int> lastRow;
  const ResultQuantity* previous = nullptr;
  static const std::regex kKey("[a-z][a-z0-9]*(_[a-z0-9]+)*");
  static const std::regex kLabel("[A-Za-z][A-Za-z0-9/]*");
  for (const ResultQuantity& q : ResultQuantities()) {
    SCOPED_TRACE(q.key);
    EXPECT_TRUE(keys.insert(q.key).second) << "a key twice";
    EXPECT_TRUE(std::regex_match(q.key, kKey));
    EXPECT_TRUE(std::regex_match(q.label, kLabel));
    EXPECT_EQ(&ResultQuantityNamed(q.key), &q);
    // A block's entries stand together: the page, the figure and the MagIC description
    // write a block's quantities in the table's order.
    if (previous != nullptr && previous->block != q.block) closed.insert(previous->block);
    EXPECT_EQ(closed.count(q.block), 0u) << "its block was left before";
    previous = &q;
    if (q.pageRow != 0) {
      EXPECT_GE(q.pageRow, 3) << "below the panel's title rows";
      EXPECT_LE(q.pageRow, 28) << "above the warning row";
      EXPECT_TRUE(rowsOf[CurveOf(q.block)].insert(q.pageRow).second) << "a row of its panel twice";
      EXPECT_GT(q.pageRow, lastRow[q.block]) << "the page writes a block downwards";
      lastRow[q.block] = q.pageRow;
    }
  }
  EXPECT_THROW(ResultQuantityNamed("hcr"), std::logic_error);
}

TEST(ResultRegistry, EachQuantityIsReadFromItsOwnCurvesResults) {
  const SampleAnalysis analysis;
  const auto within = [](const void* p, const auto& results) {
    const auto* at = static_cast<const char*>(p);
    const auto* begin = reinterpret_cast<const char*>(&results);
    return at >= begin && at < begin + sizeof results;
  };
  for (const ResultQuantity& q : ResultQuantities()) {
    const ShownValue* value = &q.read(analysis);
    switch (CurveOf(q.block)) {
      case ResultCurve::Remanence:
        EXPECT_TRUE(within(value, analysis.remanence)) << q.key;
        break;
      case ResultCurve::Loop:
        EXPECT_TRUE(within(value, analysis.hysteresis)) << q.key;
        break;
    }
  }
}

// A synthetic sample that gives every quantity: each decimal count is the one its rule
// names, and a cell is found exactly when the analysis shows the quantity.
TEST(ResultRegistry, DecimalRulesAreTheAnalysissOwn) {
  testing::LoopModel loop;
  testing::RemanenceModel remanence;
  const SampleAnalysis analysis = testing::AnalyseModels(loop, remanence, HighFieldMethod::Fit);
  for (const ResultQuantity& q : ResultQuantities()) {
    SCOPED_TRACE(q.key);
    const ShownValue& v = q.read(analysis);
    ASSERT_TRUE(v.shown);
    EXPECT_TRUE(q.CellOf(analysis).found);
    ASSERT_GT(v.error, 0);
    switch (q.decimals) {
      case DecimalRule::FromUncertainty:
      case DecimalRule::FromUncertaintyOrLast:
        EXPECT_EQ(v.decimals, DecimalsForUncertainty(v.error));
        break;
    }
  }
}

}  // namespace
}  // namespace hystrem
