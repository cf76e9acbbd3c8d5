#pragma once

#include "adventure_scene_factory.h"
#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/anim_tree_blend.h"
#include "animation/anim_tree_crossfade.h"
#include "characters/char_move.h"
#include "characters/character.h"
#include "maps/area_map.h"
#include "models/animation.h"
#include "pictures/luminance_dds.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "scene_test_support.h"
#include "time/clocks.h"

#include <string>
#include <vector>

// Characters walking in generated scenes, with the demo's keeper.
namespace walk_test {

const char* const k_keeper = "characters/keeper/keeper.glb";

// Writes "scenes/NAME": a 64 x 64 background, a collision map of 101 x 101
// cells over x and y from -1000 to 1000 (cell centres every 20 units; '#'
// rows of `blocked` from the top left mark walls, the rest is open), and a
// height map over the same square rising from 0 at x = -1000 to 100 at
// x = 1000. With `heights` false the scene has no height map.
inline void write_walk_scene(const std::function<void(const std::string&, const std::string&)>& add,
                             const std::string& name, const std::vector<std::string>& blocked = {},
                             bool heights = true, bool collision = true)
{
    using namespace scene_test;
    const std::string folder = "scenes/" + name + "/";
    std::string manifest = "[sprites]\nbackground=" + folder + "background.sprite\n"
                           "[cameras]\ncamera_list=camera\ncamera=\n"
                           "[camera]\nbackplane_z=4000\nfrontplane_z=10\nhorizontal_viewing_angle=1.2\n"
                           "vertical_viewing_angle=0.9\nlook_x=0\nlook_y=-0.8\nlook_z=-0.6\nup_x=0\nup_y=-0.6\n"
                           "up_z=0.8\npos_x=0\npos_y=1600\npos_z=1200\n";
    manifest += "[ground]\nmin=0\nmax=100\nleft=-1000\ntop=-1000\nright=1000\nbottom=1000\n";
    if (heights)
    {
        manifest += "[height_maps]\nground=" + folder + "ground.dds\n";
        std::vector<uint16_t> samples(101 * 101);
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 101; ++x)
                samples[y * 101 + x] = static_cast<uint16_t>(x * 65535 / 100);
        add(folder + "ground.dds", make_luminance_dds(samples.data(), 101, 101));
    }
    if (collision)
    {
        manifest += "[area_maps]\nground=" + folder + "walls.area\n";
        std::string cells;
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 101; ++x)
            {
                const bool wall = y < static_cast<int>(blocked.size()) && x < static_cast<int>(blocked[y].size()) &&
                                  blocked[y][x] == '#';
                const int32_t value = wall ? 1 : 0;
                cells.append(reinterpret_cast<const char*>(&value), 4);
            }
        Area_map walls;
        walls.set_from_array(cells, 101, 101);
        add(folder + "walls.area", walls.make_area_file());
    }
    manifest += std::string("[adventure_scene]\n") + (heights ? "height_map=ground\n" : "") +
                (collision ? "collision_map=ground\n" : "");
    add(folder + "scene", manifest);
    add(folder + "background.sprite", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 64, 64));
    add(folder + "background.dds", dxt1_solid(64, 64, 0x8410));
    add(folder + "background_z.dds", depth_flat(64, 64, 0.9f));
}

// The walker's part of the demo's tree: "idle" crossfaded with "move", which
// blends the five gaits.
inline void build_gait_tree(Character& character, const std::string& model = k_keeper)
{
    Anim_tree* tree = character.get_animation_tree();
    Animation_manager* manager = Animation_manager::get_instance();
    auto clip = [&](const char* name) { return manager->get_animation(model + "#" + name); };
    auto* idle = tree->make_node<Anim_tree_animation>("idle", clip("idle"));
    auto* move = tree->make_node<Anim_tree_blend>("move");
    for (const char* gait : {"forward", "backward", "left", "right", "jog"})
        move->add_node(tree->make_node<Anim_tree_animation>(gait, clip(gait)));
    auto* body = tree->make_node<Anim_tree_crossfade>("body", nullptr);
    body->add_node(idle);
    body->add_node(move);
    tree->set_root(body);
}

// Counts the "action_end" events of a walker.
class Action_end_counter : public Event_listener
{
public:
    void handle_event(Event& event) override
    {
        if (event.get_type() == "action_end")
            ++count;
    }
    int count = 0;
};

// One game step of the scene, as the game module makes it.
inline void step(Adventure_scene& scene, float elapsed = 0.02f)
{
    g_game_time += elapsed;
    scene.update(elapsed);
}

} // namespace walk_test
