#pragma once

#include <string>

// The game's text database as documents see it: the text of an id in the
// current language, from `text_database` in the interpreter's __main__
// (see Python_embedder::init_text_db). Without an interpreter or a loaded
// database the id itself stands for its text.
std::string lookup_ui_text(const std::string& id);

// Puts `entry` first on the interpreter's module search path unless it is
// there already (game data shadows the system library, as for the game's
// own script folders).
void add_script_path_once(const std::string& entry);
