// FIXME: not written yet.
#include "platform/sdl/sdl_frontend.h"
