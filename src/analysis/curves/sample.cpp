#include "analysis/curves/sample.h"

#include <cmath>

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
  const int n = count + 1;
  const auto size = static_cast<std::size_t>(n);
  if (field.size() == size && fieldError.size() == size && moment.size() == size &&
      momentError.size() == size && momentTotal.size() == size) {
    // The usual case, the columns ending at the last point: one element more for each.
    field.push_back(fieldMt);
    fieldError.push_back(fieldErrorMt);
    moment.push_back(momentUam2);
    momentError.push_back(momentErrorUam2);
    momentTotal.push_back(0.0f);
  } else {
    EnsureIndex(n);
    field[size] = fieldMt;
    fieldError[size] = fieldErrorMt;
    moment[size] = momentUam2;
    momentError[size] = momentErrorUam2;
  }
  count = n;
  if (turnIndex == 1 && n >= 2 && field[n] < field[n - 1]) turnIndex = n;
  if (std::fabs(fieldMt) > fieldMax) fieldMax = std::fabs(fieldMt);
  if (std::fabs(momentUam2) > momentMax) momentMax = std::fabs(momentUam2);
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
