// FIXME: not written yet.
#include "platform/file_system.h"
