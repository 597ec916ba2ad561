// The record a state keeps of how the analysis used its carried values, and the two steps
// that carry a true state over results computed from another one.

#include <gtest/gtest.h>

#include "analysis/curves/analysis_state.h"

namespace hystrem {
namespace {

TEST(AnalysisStateRecord, ReadsBeforeWritesAndWrites) {
  AnalysisState state;
  state.hRight = 2.5f;
  state.hcrHcDecimals = 3;
  state.ClearRecord();
  const float read = state.hRight;  // read first
  state.slopeA = 1.0f;              // written, then read: not a read of a carried value
  const float again = state.slopeA;
  const AnalysisState& constant = state;
  const int decimals = constant.hcrHcDecimals;  // a const state records its reads too
  EXPECT_EQ(read, 2.5f);
  EXPECT_EQ(again, 1.0f);
  EXPECT_EQ(decimals, 3);
  EXPECT_TRUE(state.hRight.readFirst());
  EXPECT_FALSE(state.hRight.written());
  EXPECT_FALSE(state.slopeA.readFirst());
  EXPECT_TRUE(state.slopeA.written());
  EXPECT_TRUE(state.hcrHcDecimals.readFirst());
  EXPECT_FALSE(state.mUp.readFirst() || state.mUp.written());
  EXPECT_EQ(state.hLeft.value(), 0.0f);  // value() records nothing
  EXPECT_FALSE(state.hLeft.readFirst());
  EXPECT_TRUE(state.ReadAnyFirst());
  state.ClearRecord();
  EXPECT_FALSE(state.ReadAnyFirst());
  EXPECT_FALSE(state.slopeA.written());
}

TEST(AnalysisStateRecord, SameReadsComparesOnlyWhatWasReadFirstBitForBit) {
  AnalysisState before;
  before.hRight = 0.0f;
  before.slopeB = 7.0f;
  AnalysisState after = before;
  after.ClearRecord();
  const float read = after.hRight;  // read first: 0
  after.slopeB = 1.0f;              // written without reading it
  EXPECT_EQ(read, 0.0f);

  AnalysisState truth;
  truth.slopeB = 9.0f;  // differs, but the sample wrote it before any read
  EXPECT_TRUE(SameReads(before, after, truth));
  truth.hRight = -0.0f;  // equal as numbers, not as bits
  EXPECT_FALSE(SameReads(before, after, truth));

  truth.hRight = 0.0f;
  truth.mDown = 4.0f;
  TakeWritten(truth, after);
  EXPECT_EQ(truth.slopeB.value(), 1.0f);  // written by the sample
  EXPECT_EQ(truth.mDown.value(), 4.0f);   // not touched by it: stays
  EXPECT_EQ(truth.hRight.value(), 0.0f);
}

}  // namespace
}  // namespace hystrem
