// FIXME: not written yet.
#include "files/measurement_file.h"
