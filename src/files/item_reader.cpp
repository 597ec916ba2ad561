// FIXME: not written yet.
#include "files/item_reader.h"
