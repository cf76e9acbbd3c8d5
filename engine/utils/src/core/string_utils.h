#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// The script sequence of strings.
using Stringvec = std::vector<std::string>;

std::string str_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string str_vformat(const char* format, va_list args);

// Lower-cases ASCII letters in place (the C library's rules in the "C" locale).
void to_lower(std::string& text);

// Splits at every occurrence of `separator`; empty pieces are kept, so the
// result always has one piece more than there are separators.
Stringvec string_split(const std::string& text, char separator);

// Removes leading and trailing control characters (bytes below 32, compared
// as signed values, so bytes 128-255 at the ends go as well); blanks stay.
std::string strip_whitespace(const std::string& text);

// UTF-8 <-> UTF-16. Invalid sequences and unpaired surrogates become '?'.
std::u16string utf8_to_utf16(const std::string& text);
std::string utf16_to_utf8(const std::u16string& text);
