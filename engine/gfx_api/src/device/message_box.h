#pragma once

#include <string>

// Tells the player why the game cannot go on: the text as one line on
// standard error always, and in a message box when a display is there to
// show it (the box waits for the player).
void tell_player(const std::string& caption, const std::string& text);
