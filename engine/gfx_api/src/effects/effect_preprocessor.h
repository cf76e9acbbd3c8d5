#pragma once

#include "effects/effect_source.h"

#include <string>
#include <vector>

// An effect file with its #include lines replaced by the included files,
// line by line, each line remembering where it came from.
struct Expanded_source
{
    std::vector<std::string> files;
    std::vector<std::string> lines;
    std::vector<Source_location> origins;
};

// Expands every line of the form `#include "name"` (leading blanks allowed)
// recursively through `include`. A file is included once per effect; later
// includes of the same name expand to nothing. Fails on a missing file, an include cycle,
// nesting deeper than 16 files or more than 8 MiB of text.
bool expand_includes(const std::string& file, const std::string& text, const Effect_include_loader& include,
                     Expanded_source& expanded, std::string& error);
