/*
 * Turns the three window settings into a Window_settings and repairs what cannot be used.
 * parse_flag and parse_side only accept or reject a value; read_side and read_window_settings fall
 * back to the default on rejection, log the reason with replace_by_default and write the default
 * back into the settings.
 */
#include "hub/window_settings.h"

#include "config/config_file.h"
#include "core/log.h"

#include <cerrno>
#include <cstdlib>
#include <string>

const char* const k_default_fullscreen = "true";
const char* const k_default_width = "1024";
const char* const k_default_height = "768";

namespace {

const char* const k_module = "game_hub";

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lower_case(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A whole decimal number from 1 to `largest`.
bool parse_side(const std::string& text, int largest, int& side)
{
    const std::string number = trimmed(text);
    // Only digits with at most one leading '+' pass, so -5, 1e3 and 0x10 fail here; strtol then
    // catches overflow through errno.
    if (number.empty() || number.find_first_not_of("+0123456789") != std::string::npos ||
        number.find('+', 1) != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > largest)
        return false;
    side = static_cast<int>(value);
    return true;
}

bool parse_flag(const std::string& text, bool& flag)
{
    // Case and surrounding spaces or tabs are ignored, so " Yes " counts as true.
    const std::string word = lower_case(trimmed(text));
    if (word == "true" || word == "1" || word == "yes" || word == "on")
        flag = true;
    else if (word == "false" || word == "0" || word == "no" || word == "off")
        flag = false;
    else
        return false;
    return true;
}

void replace_by_default(Config_file& settings, const char* key, const std::string& value, const char* fallback,
                        const char* why)
{
    LOG_WARN(k_module, "setting %s = \"%s\" cannot be used (%s); the default %s is used instead", key,
             value.c_str(), why, fallback);
    settings.set_value(key, fallback);
}

int read_side(Config_file& settings, const char* key, int mode_side, const char* fallback)
{
    const std::string value = settings.has_value(key) ? settings.get_value(key) : std::string();
    // The display mode caps the side only when it is known and smaller than 16384: a mode width of
    // 1920 makes 2560 fail, while a mode of 0 leaves the cap at 16384.
    const int largest = mode_side > 0 && mode_side < k_largest_window_side ? mode_side : k_largest_window_side;
    int side = 0;
    if (parse_side(value, largest, side))
        return side;
    int fallback_side = 0;
    // The defaults always parse, so fallback_side becomes 1024 or 768.
    parse_side(fallback, k_largest_window_side, fallback_side);
    int any_side = 0;
    // A second parse against the global cap tells the two failures apart: abc is not a number,
    // while 2560 against a 1920 mode is too large.
    const char* why = !parse_side(value, k_largest_window_side, any_side) ? "not a whole number from 1 to 16384"
                                                                          : "larger than the largest display mode";
    replace_by_default(settings, key, value, fallback, why);
    return fallback_side;
}

} // namespace

Window_settings read_window_settings(Config_file& settings, const Display_size& largest_mode)
{
    Window_settings window;
    const char* const fullscreen_key = "graphics.fullscreen";
    const std::string fullscreen = settings.has_value(fullscreen_key) ? settings.get_value(fullscreen_key) : "";
    if (!parse_flag(fullscreen, window.fullscreen))
    {
        replace_by_default(settings, fullscreen_key, fullscreen, k_default_fullscreen, "not true or false");
        // Parsing the default sets window.fullscreen to true.
        parse_flag(k_default_fullscreen, window.fullscreen);
    }
    window.width = read_side(settings, "graphics.width", largest_mode.width, k_default_width);
    window.height = read_side(settings, "graphics.height", largest_mode.height, k_default_height);
    return window;
}
