#include "platform/font/console_font.h"
