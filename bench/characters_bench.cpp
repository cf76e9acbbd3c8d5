// Characters walking, each figure against a baseline measured in the same
// run:
//
// - path to curve: turning a routed path across the harbour into the walk
//   curve (cells to world points, samples, knots), against the routing
//   search of the same order. Aim: at most 0.1 (the curve is linear in the
//   path, the search in the area searched).
// - walking step: a game step of the keeper walking across the harbour (his
//   animation tree as the demo builds it, root motion, then the walker),
//   against the step of the same tree alone. Aim: at most 1.3.
// - walking frame: the game object's whole frame in the harbour at 1024 x
//   768 while the keeper walks (skinned, lit, shadowed; the camera still),
//   against the renderer's bare pipeline (clearing the doubled target, the
//   down-scale, presenting). Aim: at most 1.5. The same frame drawing the
//   whole location is printed against the bare pipeline too.
// Timed work alternates between the two sides of a figure in rounds, so
// that both see the same machine; the median of the rounds counts.
//
//   build/bin/bench_characters [game folder, default game/] [seconds per
//       measurement, default 1.0] [rounds, default 5]
//
// To see what the frame's parts cost: NO_SHADOW=1 draws the keeper without
// his shadow, NO_KEEPER=1 hides him (the aims hold for neither).

#include "bare_pipeline.h"

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "animation/anim_tree_blend.h"
#include "animation/anim_tree_crossfade.h"
#include "animation/anim_tree_view_direction.h"
#include "characters/char_move.h"
#include "characters/character.h"
#include "characters/walk_curve.h"
#include "config/config_file.h"
#include "core/system_info.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "maps/area_map.h"
#include "maps/routing.h"
#include "maps/routing_map.h"
#include "models/animation.h"
#include "resources.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "temp_dir.h"
#include "time/clocks.h"
#include "tolbek4.h"
#include "tolbek_render.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of `rounds` timings of `repetitions` calls, per call.
template <typename Work>
double median_seconds(int rounds, int repetitions, Work work)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < repetitions; ++i)
            work();
        times.push_back(seconds_since(start) / repetitions);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The time `work` and `other` (the baseline) take per call, the median of
// `rounds` rounds in which each runs for `seconds` of the time it reports
// (its return value), alternating.
template <typename Work, typename Other>
void median_pair(double seconds, int rounds, Work work, Other other, double& work_seconds, double& other_seconds)
{
    std::vector<double> a, b;
    auto measure = [&](auto&& call) {
        int calls = 0;
        double spent = 0.0;
        while (spent < seconds)
        {
            spent += call();
            ++calls;
        }
        return spent / calls;
    };
    for (int round = 0; round < rounds; ++round)
    {
        a.push_back(measure(work));
        b.push_back(measure(other));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    work_seconds = a[a.size() / 2];
    other_seconds = b[b.size() / 2];
}

// A call timed: the seconds it took.
template <typename Call>
double timed(Call call)
{
    const Clock::time_point start = Clock::now();
    call();
    return seconds_since(start);
}

struct No_characters : Routing_characters
{
    int get_character_count() const override { return 0; }
    Obstacle get_character(int) const override { return {}; }
};

// The walkable cells farthest left and right on the map's middle rows.
bool far_ends(const Area_map& map, Routing::Cell& left, Routing::Cell& right)
{
    bool found = false;
    for (int iy = 0; iy < map.get_height(); ++iy)
        for (int ix = 0; ix < map.get_width(); ++ix)
        {
            if (map.get_element(ix, iy) != 0)
                continue;
            if (!found || ix < left.x)
                left = {ix, iy};
            if (!found || ix > right.x)
                right = {ix, iy};
            found = true;
        }
    return found;
}

void path_to_curve(int repetitions, Config_file& manifest)
{
    Area_map map;
    if (!map.load_area_file(manifest.get_value("area_maps.ground")))
        std::exit(1);
    map.set_bounds(manifest.get_value_float("ground.left"), manifest.get_value_float("ground.top"),
                   manifest.get_value_float("ground.right"), manifest.get_value_float("ground.bottom"));
    Routing::Cell start{}, target{};
    if (!far_ends(map, start, target))
        std::exit(1);
    No_characters characters;
    Routing_map costs(map, characters, 0, nullptr);
    Routing routing(costs);
    if (!routing.find_path(start.x, start.y, target.x, target.y))
    {
        std::fprintf(stderr, "bench_characters: no path across the harbour\n");
        std::exit(1);
    }
    const std::vector<Routing::Cell> path = routing.get_calculated_path();
    Vector3 from, to;
    map.to_world(start.x, start.y, from.x, from.y);
    map.to_world(target.x, target.y, to.x, to.y);

    const double search = median_seconds(5, repetitions, [&] {
        Routing once(costs);
        once.find_path(start.x, start.y, target.x, target.y);
    });
    Walk_curve curve;
    const double build = median_seconds(5, repetitions * 20, [&] { curve.build_from_path(path, map, from, &to); });
    std::printf("harbour order from cell (%d, %d) to (%d, %d): %zu path points, curve of %d samples, %.0f units\n",
                start.x, start.y, target.x, target.y, path.size(), curve.get_sample_count(), curve.get_length());
    std::printf("routing search:   %9.2f us\n", search * 1e6);
    std::printf("path to curve:    %9.2f us\n", build * 1e6);
    std::printf("path to curve / routing search: %.4f (aim: at most 0.1)\n", build / search);
}

// The demo's tree of the keeper (game/python/tolbek4/keeper.py): idle
// crossfaded with "move" over the five gaits, the head poses over it masked
// to the neck and head, the eye poses over that masked to the eyes, steered
// by a view-direction node.
void build_keeper_tree(Character& keeper)
{
    Anim_tree* tree = keeper.get_animation_tree();
    Animation_manager* manager = Animation_manager::get_instance();
    const std::string model = "characters/keeper/keeper.glb#";
    auto clip = [&](const std::string& name) { return manager->get_animation(model + name); };
    auto* idle = tree->make_node<Anim_tree_animation>("idle", clip("idle"));
    auto* move = tree->make_node<Anim_tree_blend>("move");
    for (const char* gait : {"forward", "backward", "left", "right", "jog"})
        move->add_node(tree->make_node<Anim_tree_animation>(gait, clip(gait)));
    auto* body = tree->make_node<Anim_tree_crossfade>("body", nullptr);
    body->add_node(idle);
    body->add_node(move);
    Anim_tree_node* poses[2][4] = {};
    Anim_tree_node* over = body;
    const char* parts[2] = {"head", "eyes"};
    const char* masks[2] = {"Head", "Eyes"};
    const char* looks[4] = {"up_left", "up_right", "down_left", "down_right"};
    for (int part = 0; part < 2; ++part)
    {
        auto* blend = tree->make_node<Anim_tree_blend>(parts[part]);
        for (int look = 0; look < 4; ++look)
        {
            const std::string name = std::string(parts[part]) + "_" + looks[look];
            poses[part][look] = tree->make_node<Anim_tree_animation>(name, clip(name));
            blend->add_node(poses[part][look]);
        }
        auto* masked = tree->make_node<Anim_tree_crossfade>(std::string("with_") + parts[part],
                                                             keeper.get_track_mask(masks[part]));
        masked->add_node(over);
        masked->add_node(blend);
        blend->set_weight(1.0f, true);
        over = masked;
    }
    tree->set_root(over);
    auto* view = tree->make_node<Anim_tree_view_direction>("view");
    view->set_head_animations(poses[0][0], poses[0][1], poses[0][2], poses[0][3]);
    view->set_eye_animations(poses[1][0], poses[1][1], poses[1][2], poses[1][3]);
    view->set_eye_bone("Bip01 L Eye");
    view->set_direction_bone("Bip01 Spine");
}

// Keeps the keeper walking between two ends of the harbour's quay.
void keep_walking(Character& keeper)
{
    Char_move* walker = keeper.get_char_move();
    if (walker->is_moving())
        return;
    walker->move_to(keeper.get_x() < 200 ? 600 : -300, keeper.get_x() < 200 ? 40 : 180);
}

void walking(const std::string& game, double seconds, int rounds)
{
    Temp_dir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    System_info::create_directory(home.path() + "/kelvara");
    System_info::write_file(home.path() + "/kelvara/kelvara.conf",
                            "[graphics]\nfullscreen=false\nwidth=1024\nheight=768\nshadows=true\n");
    Tolbek4 tolbek;
    if (!tolbek.init(false))
        std::exit(1);
    Game_hub* hub = Game_hub::get_instance();
    Render_context* context = hub->get_render_context();
    Tolbek_render* renderer = tolbek.get_tolbek_render();
    hub->get_scene_manager()->set_current_scene("scenes/harbour");
    auto* harbour = Tolbek4::cast_to_adventure_scene(hub->get_scene_manager()->get_current_scene());
    Character* keeper = harbour ? harbour->create_char("keeper", "characters/keeper/keeper.glb") : nullptr;
    if (!keeper)
    {
        std::fprintf(stderr, "bench_characters: no keeper in %s\n", game.c_str());
        std::exit(1);
    }
    build_keeper_tree(*keeper);
    if (std::getenv("NO_SHADOW"))
        renderer->set_shadow_render(false);
    if (std::getenv("NO_KEEPER"))
        keeper->set_visible(false);
    harbour->place_char(keeper, -200, 150, 0.3f);
    keep_walking(*keeper);
    for (int i = 0; i < 20; ++i)
    {
        g_game_time += 0.02;
        keeper->update(0.02f);
    }

    // The step: the character's (tree, then walker) against the tree's.
    // Steps are timed in batches; a new walk order (a routing search, once
    // per walk, not per step) is given between batches.
    constexpr int k_batch = 20;
    double step = 0.0, tree_step = 0.0;
    median_pair(
        seconds / k_batch, rounds,
        [&] {
            keep_walking(*keeper);
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < k_batch; ++i)
            {
                g_game_time += 0.02;
                keeper->update(0.02f);
            }
            return seconds_since(start);
        },
        [&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < k_batch; ++i)
            {
                g_game_time += 0.02;
                keeper->Granny_object::update(0.02f);
            }
            return seconds_since(start);
        },
        step, tree_step);
    step /= k_batch;
    tree_step /= k_batch;
    std::printf("walking step (tree and walker): %8.2f us\n", step * 1e6);
    std::printf("tree step alone:                %8.2f us\n", tree_step * 1e6);
    std::printf("walking step / tree step: %.2f (aim: at most 1.3)\n", step / tree_step);

    // The frame: game steps with the keeper walking, then the frame, with
    // the work of the device counted (it queues what it draws).
    harbour->place_char(keeper, -200, 150, 0.3f);
    keeper->get_char_move()->stop();
    auto walking_frame = [&] {
        context->process_events(false);
        keep_walking(*keeper);
        return timed([&] {
            tolbek.frame();
            glFinish();
        });
    };
    Effect* down_scale = context->get_effect("anti_aliasing");
    auto bare_frame = [&] {
        context->process_events(false);
        return timed([&] {
            bare_pipeline(context, renderer, down_scale);
            glFinish();
        });
    };
    for (int i = 0; i < 10; ++i)
        walking_frame(), bare_frame();
    double frame = 0.0, bare = 0.0, whole = 0.0, bare_again = 0.0;
    median_pair(seconds, rounds, walking_frame, bare_frame, frame, bare);
    renderer->draw_whole_frames(true);
    median_pair(seconds, rounds, walking_frame, bare_frame, whole, bare_again);
    renderer->draw_whole_frames(false);
    std::printf("window %dx%d, doubled target %dx%d, scenes/harbour\n", context->get_width(), context->get_height(),
                2 * context->get_width(), 2 * context->get_height());
    std::printf("frame, keeper walking:          %8.2f ms\n", frame * 1e3);
    std::printf("frame drawing the whole harbour: %7.2f ms\n", whole * 1e3);
    std::printf("bare pipeline:                  %8.2f ms\n", bare * 1e3);
    std::printf("walking frame / bare pipeline: %.2f (aim: at most 1.5)\n", frame / bare);
    std::printf("whole-harbour frame / bare pipeline: %.2f\n", whole / bare_again);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string game = argc > 1 ? argv[1] : std::string(ENGINE_SOURCE_DIR) + "/game";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    Resources::init_instance(false);
    Filesystem_provider provider(game);
    Resources::get_instance()->add_resource_provider(&provider);
    {
        Config_file manifest("scenes/harbour/scene");
        path_to_curve(200, manifest);
    }
    walking(game, seconds, rounds);
    Resources::get_instance()->remove_resource_provider(&provider);
    Resources::release();
    return 0;
}
