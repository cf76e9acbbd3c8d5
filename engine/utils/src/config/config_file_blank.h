#pragma once

// Blanks, tabs, CR and the other control bytes of config texts: reading trims
// them from the ends of names and values, so writing quotes values that hold
// them. Bytes from 0x80 up are text.
inline bool is_config_blank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}
