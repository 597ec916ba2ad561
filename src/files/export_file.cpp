// FIXME: not written yet.
#include "files/export_file.h"
