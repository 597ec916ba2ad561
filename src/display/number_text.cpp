// FIXME: not written yet.
#include "display/number_text.h"
