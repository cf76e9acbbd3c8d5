// heightmap: cuts an area out of a height picture and writes the map file
// the engine loads, for level designers making a scene's maps.

#include "core/system_info.h"
#include "maps/area_map.h"
#include "tools/heightmap_tool.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const k_usage =
    "usage: heightmap PICTURE OUTPUT [--border LEFT RIGHT TOP BOTTOM CM_PER_PIXEL]\n"
    "       heightmap PICTURE OUTPUT [--params POS_X POS_Y WIDTH HEIGHT CM_PER_PIXEL]\n"
    "\n"
    "Reads PICTURE (PNG of 8 or 16 bits, or any other format the image reader\n"
    "knows; brightness is height) and writes an area of it to OUTPUT as the\n"
    "16-bit luminance DDS that height maps load. The area is given in whole\n"
    "centimetres: --border by its edges measured from the picture's centre,\n"
    "--params by its centre measured from the top-left corner and its size.\n"
    "Without either, the whole picture is written.\n"
    "\n"
    "An OUTPUT ending in \".area\" gets an area file instead, each cell 65535\n"
    "minus its pixel: white is walkable, anything darker blocked. That is how\n"
    "collision maps are made from pictures.\n";

// Parses count decimal integers into values. It fails on an empty or part-numeric argument such as
// "12a" and on anything outside ±1000000000, so the cast to int never overflows; strtol still
// allows leading spaces and a sign.
bool parse_numbers(char** args, int count, int* values)
{
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        const long value = std::strtol(args[i], &end, 10);
        if (end == args[i] || *end != '\0' || value < -1000000000L || value > 1000000000L)
            return false;
        values[i] = static_cast<int>(value);
    }
    return true;
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Help is only recognised as the sole argument and goes to stdout with status 0, while a wrong
    // command line prints the same text to stderr with status 2.
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))
        return std::fputs(k_usage, stdout), 0;
    const bool whole = argc == 3;
    // An option only counts with exactly nine arguments: the program, PICTURE, OUTPUT, the option
    // and its five numbers. Any count other than this or three is a usage error.
    const std::string option = argc == 9 ? argv[3] : "";
    int numbers[5];
    if (!whole && !((option == "--border" || option == "--params") && parse_numbers(argv + 4, 5, numbers)))
        return std::fputs(k_usage, stderr), 2;

    Heightmap_tool tool;
    if (!tool.load_heightmap(argv[1]))
    {
        std::fprintf(stderr, "heightmap: cannot read the picture %s\n", argv[1]);
        return 1;
    }
    bool area_set;
    // For the whole picture, read with --params at 2 cm per pixel, the centre is (width, height)
    // cm and the size twice that. A 512 × 256 picture gives centre (512, 256) cm and size 1024 ×
    // 512 cm, which is all 512 × 256 pixels about pixel (256, 128).
    if (whole)
        area_set = tool.set_params(tool.get_picture_width(), tool.get_picture_height(), 2 * tool.get_picture_width(),
                                   2 * tool.get_picture_height(), 2);
    else if (option == "--border")
        area_set = tool.set_params_from_border(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]);
    else
        area_set = tool.set_params(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]);
    std::string dds;
    if (!area_set || !tool.make_heightmap_dds(dds))
    {
        std::fprintf(stderr, "heightmap: the area does not fit the picture\n");
        return 1;
    }

    const std::string output = argv[2];
    std::string bytes = dds;
    // For .area, the heightmap DDS just made is read back as an area map and turned into the area
    // file. If it cannot be read, the tool exits with 1 and prints no message.
    if (ends_with(output, ".area"))
    {
        Area_map map;
        if (!map.read_area_map(dds.data(), dds.size()))
            return 1;
        bytes = map.make_area_file();
    }
    if (!System_info::write_file(output, bytes))
    {
        std::fprintf(stderr, "heightmap: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
