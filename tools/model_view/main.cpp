// model_view: draws a model file on its own into a PNG picture, posed by one
// of its clips.

#include "model_view.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const k_usage =
    "usage: model_view FILE OUT.png [--clip NAME] [--time SECONDS] [--scale S]\n"
    "                  [--direction RADIANS] [--size WIDTHxHEIGHT] [--game FOLDER]\n"
    "\n"
    "Draws the glTF model FILE (.glb or .gltf) posed by its clip NAME (the first\n"
    "clip without --clip) at SECONDS into the clip, scaled by S (models are in\n"
    "centimetres; one authored in centimetres needs --scale 0.01 to keep its\n"
    "size), seen from the front, and writes the picture (320x240 unless --size\n"
    "says otherwise) to OUT.png. The effects come from the game data in FOLDER\n"
    "(the demo game by default).\n";

// Succeeds only when the whole text is a number: "1.5" gives 1.5, while "", "1.5s" or "x" fail.
// value is overwritten even on failure.
bool parse_float(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fputs(k_usage, stderr);
        return 2;
    }
    Model_view_options options;
    options.file = argv[1];
    const std::string output = argv[2];
    options.game_folder = MODEL_VIEW_GAME_FOLDER;
    // Options come in pairs of name and value. The loop reads the value at i + 1 and skips over it
    // at the end, so an unknown option, or one with nothing after it, stops the tool with status
    // 2.
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        // --size takes WIDTHxHEIGHT such as "640x480", with each side from 1 to 8192, which bounds
        // the render target and the picture buffer.
        if (ok && option == "--clip")
            options.clip = value;
        else if (ok && option == "--time")
            ok = parse_float(value, options.time);
        else if (ok && option == "--scale")
            ok = parse_float(value, options.scale);
        else if (ok && option == "--direction")
            ok = parse_float(value, options.direction);
        else if (ok && option == "--size")
            ok = std::sscanf(value, "%dx%d", &options.width, &options.height) == 2 && options.width > 0 &&
                 options.height > 0 && options.width <= 8192 && options.height <= 8192;
        else if (ok && option == "--game")
            options.game_folder = value;
        else
            ok = false;
        if (!ok)
        {
            std::fprintf(stderr, "model_view: bad option %s\n\n%s", option.c_str(), k_usage);
            return 2;
        }
        ++i;
    }
    // render_model_view starts and stops the whole engine inside this call. On failure, error
    // holds a message without the "model_view:" prefix added here.
    Model_view_picture picture;
    std::string error;
    if (!render_model_view(options, picture, error))
    {
        std::fprintf(stderr, "model_view: %s\n", error.c_str());
        return 1;
    }
    // The row stride is width × 4 because picture.rgba holds tightly packed RGBA rows, top row
    // first.
    if (!stbi_write_png(output.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4))
    {
        std::fprintf(stderr, "model_view: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
