#include "analysis/curves/sample.h"

namespace hystrem {

void Curve::EnsureIndex(int lastIndex) {
  const auto size = static_cast<std::size_t>(lastIndex) + 1;
  if (field.size() >= size) return;
  for (auto* column : {&field, &fieldError, &moment, &momentError, &momentTotal}) {
    column->resize(size, 0.0f);
  }
}

void Curve::AppendLoadedPoint(float fieldMt, float fieldErrorMt, float momentUam2,
                              float momentErrorUam2) {
  if (ColumnsEndAtCount()) {
    AppendLoadedPointAtEnd(fieldMt, fieldErrorMt, momentUam2, momentErrorUam2);
    return;
  }
  const int n = count + 1;
  EnsureIndex(n);
  count = n;
  field[n] = fieldMt;
  fieldError[n] = fieldErrorMt;
  moment[n] = momentUam2;
  momentError[n] = momentErrorUam2;
  NoteLoadedPoint(fieldMt, momentUam2);
}

void Curve::Clear() {
  for (auto* column : {&field, &fieldError, &moment, &momentError, &momentTotal}) {
    column->clear();
    column->push_back(0.0f);
  }
  count = 0;
  turnIndex = 1;
  fieldMax = 0;
  momentMax = 0;
  mirrorStart = 0;
}

void Sample::Clear() {
  name.clear();
  mass = 0;
  note.clear();
  remanence.Clear();
  hysteresis.Clear();
}

}  // namespace hystrem
