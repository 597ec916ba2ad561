// FIXME: not written yet.
#include "analysis/analysis.h"
