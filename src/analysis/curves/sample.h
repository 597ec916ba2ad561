#pragma once
// The shared data of a run: the list of samples found in a measurement file, and the one
// sample on display with its two curves. Text is kept as the file's raw CP437 bytes.

#include <cmath>
#include <string>
#include <vector>

namespace hystrem {

// A remanence curve or a hysteresis loop as parallel single-precision columns.
//
// Index 0 is the zero point (all columns 0): the mirroring starts from it when the field
// never falls. Loaded points run from index 1 to `count`. The preparation appends mirrored
// points behind them and one closing point at `count` + 1. The columns are sized for each
// sample, so nothing an earlier sample left can be read as this sample's data.
struct Curve {
  std::vector<float> field{0.0f};        // mT
  std::vector<float> fieldError{0.0f};   // mT, half-width of the horizontal error bar
  std::vector<float> moment{0.0f};       // uAm2
  std::vector<float> momentError{0.0f};  // uAm2, half-height of the vertical error bar
  std::vector<float> momentTotal{0.0f};  // whole-sample moment, kept before a correction
  int count = 0;        // points; raised by the preparation
  int turnIndex = 1;    // first point whose field is lower than its predecessor's, or 1
  float fieldMax = 0;   // largest |field| over the loaded points
  float momentMax = 0;  // largest |moment| over the loaded points
  int mirrorStart = 0;  // first mirrored point, set by the preparation

  // Appends one loaded point: raises `count`, sets `turnIndex` at the first fall of the
  // field and keeps the two maxima.
  void AppendLoadedPoint(float fieldMt, float fieldErrorMt, float momentUam2,
                         float momentErrorUam2);
  // True when every column ends at the last point, as while a sample is loaded; then
  // AppendLoadedPointAtEnd is AppendLoadedPoint (and keeps this true).
  bool ColumnsEndAtCount() const {
    const auto size = static_cast<std::size_t>(count) + 1;
    return field.size() == size && fieldError.size() == size && moment.size() == size &&
           momentError.size() == size && momentTotal.size() == size;
  }
  void AppendLoadedPointAtEnd(float fieldMt, float fieldErrorMt, float momentUam2,
                              float momentErrorUam2);
  // After a point was appended as point `count`: the turn and the maxima.
  void NoteLoadedPoint(float fieldMt, float momentUam2) {
    const int n = count;
    if (turnIndex == 1 && n >= 2 && field[n] < field[n - 1]) turnIndex = n;
    if (std::fabs(fieldMt) > fieldMax) fieldMax = std::fabs(fieldMt);
    if (std::fabs(momentUam2) > momentMax) momentMax = std::fabs(momentUam2);
  }

  // Makes every column hold at least indices 0 .. lastIndex (new elements are 0).
  void EnsureIndex(int lastIndex);

  // Makes the curve what a new one is (the zero point alone), keeping the columns'
  // memory: a curve reused from sample to sample grows only past its largest size yet.
  void Clear();
};

inline void Curve::AppendLoadedPointAtEnd(float fieldMt, float fieldErrorMt, float momentUam2,
                                          float momentErrorUam2) {
  field.push_back(fieldMt);
  fieldError.push_back(fieldErrorMt);
  moment.push_back(momentUam2);
  momentError.push_back(momentErrorUam2);
  momentTotal.push_back(0.0f);
  ++count;
  NoteLoadedPoint(fieldMt, momentUam2);
}

using RemanenceCurve = Curve;
using HysteresisLoop = Curve;

struct Sample {
  std::string name;  // CP437 bytes
  float mass = 0;    // divisor of the susceptibilities, as the AMO line gives it
  std::string note;
  RemanenceCurve remanence;
  HysteresisLoop hysteresis;

  // Makes the sample what a new one is, keeping the memory of its texts and curves.
  void Clear();
};

struct SampleEntry {
  long lineNumber = 0;  // line of the AMO line as the reader counts lines, 1 for the first
  std::string name;
  bool marked = false;
};

// Entries in file order; entries[0] is the first sample (index 1 in the run's numbering).
struct SampleList {
  std::vector<SampleEntry> entries;

  int count() const { return static_cast<int>(entries.size()); }
  // 1-based access as the run numbers samples; index 0 and indexes past the count are
  // never marked.
  bool IsMarked(int index) const {
    return index >= 1 && index <= count() && entries[index - 1].marked;
  }
};

}  // namespace hystrem
