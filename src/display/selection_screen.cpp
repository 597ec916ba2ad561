// FIXME: not written yet.
#include "display/selection_screen.h"
