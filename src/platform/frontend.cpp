// FIXME: not written yet.
#include "platform/frontend.h"
