// FIXME: not written yet.
#include "display/pixel_font.h"
