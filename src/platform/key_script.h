#pragma once
// Key scripts: the key presses of a headless run, as comma-separated tokens. A token of one
// character is that character's key, case kept; named tokens are ENTER, ESC, SPACE, COMMA,
// UP, DOWN, LEFT, RIGHT, PGUP, PGDN, HOME, END and F1 to F10.

#include <string>
#include <vector>

#include "platform/frontend.h"

namespace hystrem {

// Throws std::invalid_argument naming the first token that is not a key.
std::vector<Key> ParseKeyScript(const std::string& script);

}  // namespace hystrem
