#pragma once

#include "maps/area_map.h"
#include "pictures/luminance_dds.h"
#include "scene_test_support.h"

#include <string>
#include <vector>

namespace scene_test {

// Writes a small adventure scene "scenes/NAME" into the test resources:
//
// - "background": 400 x 300, BACKGROUND_WITH_Z_BUFFER, colour blue, depth
//   0.8 everywhere;
// - "crate": SPRITE_WITH_Z_BUFFER at (100, 60), 40 x 40, colour red, depth
//   0.2;
// - "post": ALPHA_SPRITE_WITH_Z_VALUE at (300, 200), 8 x 8, depth 0.5;
// - a height map "ground" (4 x 3) and a collision map "walls" (4 x 3, the
//   right column blocked), both current when the scene becomes current;
// - the adventure camera "camera" (planes 10 and 110) and a close-up camera
//   "close".
//
// `extra` is appended to the manifest; `sprites` replaces the sprite list.
inline std::string tiny_scene_manifest(const std::string& name, const std::string& extra = "",
                                       const std::string& sprites = "")
{
    const std::string folder = "scenes/" + name + "/";
    return "[sprites]\n" +
           (sprites.empty() ? "background=" + folder + "background.sprite\ncrate=" + folder +
                                  "crate.sprite\npost=" + folder + "post.sprite\n"
                            : sprites) +
           "[height_maps]\nground=" + folder + "ground.dds\n"
           "[ground]\nmin=0\nmax=10\nleft=-20\ntop=15\nright=20\nbottom=-15\n"
           "[area_maps]\nwalls=" + folder + "walls.area\n"
           "[walls]\nleft=-20\ntop=15\nright=20\nbottom=-15\n"
           "[adventure_scene]\nheight_map=ground\ncollision_map=walls\n"
           "[cameras]\ncamera_list=camera,close\ncamera=\nclose=\n"
           "[camera]\nbackplane_z=110\nfrontplane_z=10\nhorizontal_viewing_angle=1.2\nvertical_viewing_angle=0.9\n"
           "look_x=0\nlook_y=1\nlook_z=0\nup_x=0\nup_y=0\nup_z=1\npos_x=0\npos_y=-50\npos_z=20\n"
           "[close]\nbackplane_z=50\nfrontplane_z=1\nhorizontal_viewing_angle=0.5\nvertical_viewing_angle=0.4\n"
           "look_x=0\nlook_y=1\nlook_z=0\nup_x=0\nup_y=0\nup_z=1\npos_x=0\npos_y=-10\npos_z=2\n" +
           extra;
}

class Tiny_scene_writer
{
public:
    template <typename Add>
    static void write(const std::string& name, Add add, const std::string& extra = "")
    {
        const std::string folder = "scenes/" + name + "/";
        add(folder + "scene", tiny_scene_manifest(name, extra));
        add(folder + "background.sprite", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 400, 300));
        add(folder + "background.dds", dxt1_solid(400, 300, 0x001F));
        add(folder + "background_z.dds", depth_flat(400, 300, 0.8f));
        add(folder + "crate.sprite",
            sprite_manifest("SPRITE_WITH_Z_BUFFER", 40, 40, "offset_x=100\noffset_y=60\n"));
        add(folder + "crate.dds", dxt1_solid(40, 40, 0xF800));
        add(folder + "crate_z.dds", depth_flat(40, 40, 0.2f));
        add(folder + "post.sprite",
            sprite_manifest("ALPHA_SPRITE_WITH_Z_VALUE", 8, 8, "offset_x=300\noffset_y=200\nz_value=0.5\n"));
        add(folder + "post.dds", dxt1_solid(8, 8, 0x07E0));
        const std::vector<uint16_t> heights = {0, 10000, 20000, 30000, 40000, 50000,
                                               60000, 65535, 0, 0, 0, 0};
        add(folder + "ground.dds", make_luminance_dds(heights.data(), 4, 3));
        Area_map walls;
        std::string cells;
        for (int i = 0; i < 12; ++i)
        {
            const int32_t value = i % 4 == 3 ? 1 : 0;
            cells.append(reinterpret_cast<const char*>(&value), 4);
        }
        walls.set_from_array(cells, 4, 3);
        add(folder + "walls.area", walls.make_area_file());
    }
};

} // namespace scene_test
