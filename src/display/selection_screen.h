#pragma once
// The sample selection screen: names in the pixel font, 16 columns of 30 per page, an arrow
// cursor, ENTER to mark, PgUp/PgDn for pages, C to continue.

#include <string>
#include <string_view>

#include "analysis/curves/sample.h"
#include "platform/console.h"
#include "platform/frontend.h"

namespace hystrem {

// Switches to the 640 x 200 mode, lets the user set the `marked` flags and returns on C or
// c. Entries past the list's count that ENTER toggles on an empty slot are not kept. A
// `notice` (CP437, at most 80 characters) stands on the last text row, below the names.
void RunSelectionScreen(Console& console, Frontend& frontend, SampleList& list,
                        std::string_view notice = {});

// The notice for a Ctrl-Z on line `line` of the file with samples behind it, which the
// first pass does not read.
std::string UnreadTailNotice(long line);

}  // namespace hystrem
