// A scene manifest and its sprites' manifests, as the scene loader reads
// them, to the sprites' checked values and the geometry drawn from them:
// the cameras the scene names, and each sprite's tiles for a range of scroll
// positions and clip sizes, from its whole picture or a reduced copy. The input is the
// scene manifest, then one sprite manifest for each entry of its [sprites]
// section in order, separated by lines "%%".

#include "config/config_file.h"
#include "scene/adventure_camera.h"
#include "scene/camera.h"
#include "sprites/sprite_layout.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split_parts(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t separator = text.find("\n%%\n", start);
        parts.push_back(text.substr(start, separator == std::string::npos ? std::string::npos : separator - start + 1));
        if (separator == std::string::npos || parts.size() > 64)
            return parts;
        start = separator + 4;
    }
}

void check_cameras(Config_file& scene)
{
    const std::string adventure = scene.has_value("adventure_scene.adventure_camera")
                                      ? scene.get_value("adventure_scene.adventure_camera")
                                      : "camera";
    for (const std::string& name : scene.get_keys_of_section("cameras"))
    {
        if (name == "camera_list")
            continue;
        Adventure_camera adventure_camera;
        Camera plain;
        Camera& camera = name == adventure ? adventure_camera : plain;
        camera.set_from_manifest(scene, name);
        if (&camera == &adventure_camera)
            adventure_camera.set_camera_range(0.25f, 0.75f, 0.0f, 1.0f);
        Matrix transform;
        camera.get_camera_transform_matrix(&transform);
        Vector4 screen, world;
        camera.world_to_screen(&screen, Vector4(100.0f, -200.0f, 50.0f, 1.0f));
        camera.screen_to_world(&world, screen);
    }
}

void check_sprite(const std::string& id, const std::string& text, uint8_t shape)
{
    Config_file manifest;
    manifest.read_buffer(text);
    Sprite_manifest sprite;
    if (!read_sprite_manifest(manifest, id, sprite))
        return;
    if (sprite.width < 1 || sprite.width > k_largest_sprite_side || sprite.height < 1 ||
        sprite.height > k_largest_sprite_side || !is_sprite_offset(sprite.offset_x) ||
        !is_sprite_offset(sprite.offset_y))
        __builtin_trap();

    // The picture as the manifest asks, or a reduced copy of it.
    Tile_grid grid;
    grid.type = sprite.type;
    grid.width = sprite.width;
    grid.height = sprite.height;
    grid.texture_width = shape % 2 ? (sprite.width + 1) / 2 : sprite.width;
    grid.texture_height = shape % 2 ? (sprite.height + 1) / 2 : sprite.height;
    grid.tiles = ((grid.texture_width + 255) / 256) * ((grid.texture_height + 255) / 256);
    grid.offset_x = sprite.offset_x;
    grid.offset_y = sprite.offset_y;
    const int positions[] = {INT_MIN, -sprite.offset_x, -1, 0, 1, 4096, INT_MAX};
    const int clips[] = {-1, 0, 1, 2048, 32768, INT_MAX};
    for (int x : positions)
        for (int clip : clips)
            for (bool fit : {false, true})
                for_each_visible_tile(grid, x, x, clip, clip, fit,
                                      [&](int n, int x1, int y1, int x2, int y2, float u2, float v2) {
                                          if (n < 0 || n >= grid.tiles || x2 <= x1 || y2 <= y1 || !(u2 > 0.0f) ||
                                              !(v2 > 0.0f))
                                              __builtin_trap();
                                      });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = split_parts(std::string(reinterpret_cast<const char*>(data), size));
    Config_file scene;
    scene.read_buffer(parts[0]);
    check_cameras(scene);
    size_t part = 1;
    for (const std::string& key : scene.get_keys_of_section("sprites"))
    {
        if (part >= parts.size())
            break;
        check_sprite(key, parts[part], static_cast<uint8_t>(parts[part].size()));
        ++part;
    }
    return 0;
}
