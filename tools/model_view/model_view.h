#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Draws one model on its own, for `model_view` and for the tests that hold
// the public models against their reference pictures: a camera framing the
// posed model from the front, a little to its right and above, the game's
// "standard" effect with one light, on a grey ground.
struct Model_view_options
{
    std::string file;
    // A clip of the file by name; empty for its first.
    std::string clip;
    float time = 0.0f;
    float scale = 1.0f;
    // The model's heading in radians (0 faces the camera's right side).
    float direction = 0.0f;
    int width = 320;
    int height = 240;
    // The game data whose effects draw the model.
    std::string game_folder;
};

struct Model_view_picture
{
    int width = 0;
    int height = 0;
    // Rows top first, 4 bytes R, G, B, A per pixel.
    std::vector<uint8_t> rgba;
};

// Sets up the engine (resources, a hidden window), draws and tears it down
// again. False with `error` set when the model cannot be drawn.
bool render_model_view(const Model_view_options& options, Model_view_picture& picture, std::string& error);
