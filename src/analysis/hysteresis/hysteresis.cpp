// FIXME: not written yet.
#include "analysis/hysteresis/hysteresis.h"
