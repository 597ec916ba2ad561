// FIXME: not written yet.
#include "display/analysis_page.h"
