#pragma once

#include <functional>
#include <string>

// The game's texts in documents: an entity whose name is a text id with a
// dot (`&menu.new_game;`) stands for that text in the current language.
// Ordinary entities (`&amp;`, `&#233;`) have no dot and stay as they are.
namespace Text_entities {

// The text with every text entity replaced by `lookup(id)`, escaped for
// HTML (so a text cannot add markup).
std::string substitute(const std::string& source, const std::function<std::string(const std::string&)>& lookup);

// `text` with &, <, >, " and ' written as entities.
std::string escape(const std::string& text);

} // namespace Text_entities
