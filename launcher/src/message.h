#pragma once

#include <string>

// Tells the player: always on standard error (prefixed "launcher: "), and in
// a message box when there is a display to show one on.
void tell_player(const std::string& caption, const std::string& message);
