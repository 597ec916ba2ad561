// FIXME: not written yet.
#include "platform/console.h"
