#pragma once
// The window backend: SDL2 shows the console's frames and gives the key presses.

#include <memory>
#include <string>

#include "platform/frontend.h"

namespace hystrem {

// Opens a window titled with the file name, at an integer scale (2 by default), resizable
// with the aspect kept. Throws HystremError when no window can be opened.
std::unique_ptr<Frontend> MakeWindowFrontend(const std::string& title, int scale = 2);

}  // namespace hystrem
