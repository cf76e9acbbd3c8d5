// model_check: checks model and animation files before they go into the
// game, and says what is wrong with them.

#include "models/granny_sanity_check.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const k_usage =
    "usage: model_check [--animation] FILE...\n"
    "\n"
    "Checks each glTF model FILE as the engine's model loader needs it: a mesh\n"
    "node, materials with \"Shader Name\" whose first map names its picture, and\n"
    "each picture beside the model as NAME.dds (DDS A8R8G8B8, DXT1 or DXT5, sides\n"
    "powers of two up to 2048). With --animation each FILE is checked as a file\n"
    "of clips only. Prints one line per finding; the exit status is 1 when\n"
    "anything was found.\n";

// Turns a finding code from the sanity check into the text printed after it. Codes outside 1 to 18
// print as "unknown finding", and the number on the line still identifies them.
const char* describe(int code)
{
    switch (code)
    {
    case 1: return "the file cannot be opened";
    case 2: return "the file cannot be read as a glTF 2.0 model";
    case 3: return "the file has no file information";
    case 4: return "no node of the scene has a mesh";
    case 5: return "the file holds no mesh";
    case 6: return "a material lacks \"Shader Name\"";
    case 7: return "a material's first map names no picture file";
    case 8: return "the picture file is missing";
    case 9: return "the picture is not a DDS file";
    case 10: return "the picture is not A8R8G8B8, DXT1 or DXT5";
    case 11: return "the picture is larger than 2048";
    case 12: return "a side of the picture is not a power of two";
    case 13: return "the animation file holds no clip";
    case 14: return "the animation file has a mesh node";
    case 15: return "the animation file has a skin";
    case 16: return "the animation file holds a mesh";
    case 17: return "a mesh has no triangles";
    case 18: return "a clip keys a node without a name";
    default: return "unknown finding";
    }
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool animation = false;
    // --animation is only taken as the first argument; anywhere else it is treated as a file name.
    if (argc > 1 && std::strcmp(argv[1], "--animation") == 0)
    {
        animation = true;
        first = 2;
    }
    // Giving no file names, with or without --animation, is a usage error with status 2.
    if (first >= argc)
    {
        std::fputs(k_usage, stderr);
        return 2;
    }
    bool all_good = true;
    for (int i = first; i < argc; ++i)
    {
        // A new checker is made for every file, so the reports listed below come from this file
        // alone.
        Granny_sanity_check check;
        const bool good = animation ? check.load_granny_animation_file(argv[i]) : check.load_granny_file(argv[i]);
        if (good)
        {
            std::printf("%s: ok\n", argv[i]);
            continue;
        }
        all_good = false;
        // Each report prints as "FILE: CODE TEXT" followed by its parameters, separated by spaces.
        // A file with a missing picture gives a line with code 8 and whatever parameters that
        // report carries.
        for (const Granny_sanity_check_report& report : check.get_reports())
        {
            std::printf("%s: %d %s", argv[i], report.get_error_code(), describe(report.get_error_code()));
            for (int p = 0; p < report.get_error_param_count(); ++p)
                std::printf(" %s", report.get_error_param(p).c_str());
            std::printf("\n");
        }
    }
    // Exits with 1 when any file failed, even if later ones were ok, and with 0 only when every
    // file passed.
    return all_good ? 0 : 1;
}
