// FIXME: not written yet.
#include "files/results_file.h"
