#pragma once

#include <string>

// Shell-style match of the whole text: "*" and "?" also match "/", bracket
// expressions with ranges and "!"/"^" negation, backslash and a leading "."
// are ordinary characters, case matters. Text is taken as UTF-8, so "?"
// matches one character, not one byte.
bool shell_pattern_match(const std::string& pattern, const std::string& text);
