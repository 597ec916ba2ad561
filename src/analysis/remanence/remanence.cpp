// FIXME: not written yet.
#include "analysis/remanence/remanence.h"
