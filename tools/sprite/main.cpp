// sprite: converts pictures into the DDS files and manifests of the engine's
// sprites, for the content pipeline (tools/scenes) and for artists.

#include "pictures/sprite_type.h"
#include "tools/sprite_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const k_usage =
    "usage: sprite background OUTPUT COLOUR [DEPTH]\n"
    "       sprite sprite KIND OUTPUT COLOUR [--depth DEPTH] [--z VALUE] [--crop]\n"
    "       sprite anim KIND OUTPUT --colour PICTURE... [--depth PICTURE...] [--z VALUE]\n"
    "\n"
    "Writes OUTPUT.dds (DXT1; DXT5 for ALPHA_SPRITE_WITHOUT_Z), OUTPUT_z.dds (the\n"
    "16-bit depth) for the kinds with a depth picture, and the manifest\n"
    "OUTPUT.sprite; an animation writes the frames OUTPUT_0000, OUTPUT_0001, ...\n"
    "and OUTPUT.asprite. OUTPUT is a path without extension.\n"
    "\n"
    "COLOUR and DEPTH are pictures (PNG, TGA, BMP, ...); a depth picture holds\n"
    "16 bits per channel, 0 at the camera's front plane and 65535 at its back\n"
    "plane. KIND is a sprite kind by name (ALPHA_SPRITE_WITH_Z_BUFFER) or by\n"
    "number (3). --crop cuts a sprite to its pixels that are not fully\n"
    "transparent; animation frames are always cut so. --z gives the depth of the\n"
    "kinds with one depth value (0 near to 1 far).\n";

// Prints the usage to stderr. Exit status 2 marks bad arguments, apart from 1 for a failed
// conversion.
int usage()
{
    std::fputs(k_usage, stderr);
    return 2;
}

// Takes the text as a number only if strtol consumes all of it, so 3x is looked up as a name
// instead. The number is not checked against the known kinds.
bool parse_kind(const char* text, int& kind)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end != text && *end == '\0')
    {
        kind = int(number);
        return true;
    }
    kind = Sprite_types::sprite_type_from_name(text);
    return kind != Sprite_types::UNKNOWN;
}

bool parse_float(const char* text, float& value)
{
    char* end = nullptr;
    // True only when the whole text is a number, so 0.5f is rejected.
    value = std::strtof(text, &end);
    return end != text && *end == '\0';
}

// The options after the positional arguments; false on anything unknown.
struct Options
{
    Stringvec colours;
    Stringvec depths;
    float z_value = 0.0f;
    bool crop = false;

    // With lists set (animations), --colour is accepted and a list keeps every following word that
    // does not start with a dash. So --colour a b --depth c gives colours a, b and depth c, and
    // --z and --crop leave the current list open. Without lists set, each --depth takes one word,
    // so --depth a b fails on b.
    bool parse(int argc, char** argv, int first, bool lists)
    {
        Stringvec* list = nullptr;
        for (int i = first; i < argc; ++i)
        {
            if (!std::strcmp(argv[i], "--crop"))
                crop = true;
            else if (!std::strcmp(argv[i], "--z"))
            {
                // The word after --z is taken as is, so a negative value such as -0.5 is not
                // mistaken for an option.
                if (++i == argc || !parse_float(argv[i], z_value))
                    return false;
            }
            else if (!std::strcmp(argv[i], "--depth"))
                list = &depths;
            else if (!std::strcmp(argv[i], "--colour") && lists)
                list = &colours;
            else if (list && argv[i][0] != '-')
            {
                list->push_back(argv[i]);
                if (!lists)
                    list = nullptr;
            }
            else
                return false;
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    Sprite_tool tool;
    bool converted = false;
    // OUTPUT and COLOUR are argv[2] and argv[3]. The depth picture is passed as an empty string
    // when argv[4] is absent.
    if (command == "background" && (argc == 4 || argc == 5))
        converted = tool.convert_background(argv[2], argv[3], argc == 5 ? argv[4] : "");
    else if (command == "sprite" && argc >= 5)
    {
        int kind = 0;
        Options options;
        // Options start after KIND, OUTPUT and COLOUR. More than one depth picture is rejected.
        if (!parse_kind(argv[2], kind) || !options.parse(argc, argv, 5, false) || options.depths.size() > 1)
            return usage();
        converted = tool.convert_sprite(kind, argv[3], argv[4], options.depths.empty() ? "" : options.depths[0],
                                        options.z_value, options.crop);
    }
    else if (command == "anim" && argc >= 4)
    {
        int kind = 0;
        Options options;
        // --crop is refused here, since animation frames are always cut.
        if (!parse_kind(argv[2], kind) || !options.parse(argc, argv, 4, true) || options.crop)
            return usage();
        converted = tool.convert_anim(kind, argv[3], options.colours, options.depths, options.z_value);
    }
    else
        return usage();
    // 0 on success, 1 when the conversion failed.
    return converted ? 0 : 1;
}
