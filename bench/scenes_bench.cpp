// A demo location's frame against the bare pipeline of the game's renderer,
// in one process and one 1024 x 768 window, and the frames around a switch
// to a preloaded neighbour.
//
// - scene frame: the game object's whole frame (clock, steps, the depth
//   image and colour passes of the location at 2048 x 1536, the down-scale,
//   the on-screen display, presenting);
// - bare pipeline: clearing the doubled target, the down-scale pass and
//   presenting, nothing else.
// Rounds alternate so that both see the same machine; the best round of
// each counts. Aim: the scene frame costs at most 1.5 times the bare one.
//
// An unchanged location is not drawn again (the renderer keeps its
// picture), so the scene frame above is the steady state of a location the
// player looks at; the frame that draws the whole scene (after any change,
// such as scrolling) is printed as well.
//
// Then the neighbour is preloaded in the background (as the scene manager
// does while the player looks at the location), and the game switches to it
// between two frames: the longest frame around the switch against the
// median frame. Aim: at most 1.5. The switch frame is also set against a
// frame that draws the neighbour anew, which leaves the switch's own cost.
//
//   build/bin/bench_scenes [game folder, default game/] [location, default
//       scenes/harbour] [neighbour, default scenes/path] [seconds per phase,
//       default 1.5] [rounds, default 3]
//
// Without a display SDL's off-screen driver draws the same frames through
// Mesa and presents nothing.

#include "bare_pipeline.h"

#include "core/system_info.h"
#include "device/render_context.h"
#include "filesystem_provider.h"
#include "hub/game_hub.h"
#include "render/adventure_render.h"
#include "resources.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/scenery.h"
#include "sprites/sprite.h"
#include "tasks/task_queue.h"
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

// Frames per second of `frame` over `seconds`.
template <typename Frame>
double measure(double seconds, Frame frame)
{
    int frames = 0;
    const Clock::time_point start = Clock::now();
    while (seconds_since(start) < seconds)
    {
        frame();
        // Mesa queues the frame's work: count it done only when it is.
        glFinish();
        ++frames;
    }
    return frames / seconds_since(start);
}

void bare_frame(Render_context* context, Tolbek_render* renderer, Effect* down_scale)
{
    context->process_events(false);
    bare_pipeline(context, renderer, down_scale);
}

// Blocks until the load queue has run every task queued so far.
void wait_for_loads(Task_queue* queue)
{
    struct Marker : Task
    {
    };
    auto* marker = new Marker;
    marker->set_priority(-1000000);
    queue->add_task(marker);
    marker->wait();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string game = argc > 1 ? argv[1] : std::string(ENGINE_SOURCE_DIR) + "/game";
    const std::string location = argc > 2 ? argv[2] : "scenes/harbour";
    const std::string neighbour = argc > 3 ? argv[3] : "scenes/path";
    const double seconds = argc > 4 ? std::atof(argv[4]) : 1.5;
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 3;

    Temp_dir home;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    System_info::create_directory(home.path() + "/kelvara");
    System_info::write_file(home.path() + "/kelvara/kelvara.conf",
                            "[graphics]\nfullscreen=false\nwidth=1024\nheight=768\n");
    Resources::init_instance(false);
    Filesystem_provider provider(game);
    Resources::get_instance()->add_resource_provider(&provider);
    if (!Resources::get_instance()->has_resource(location + "/scene") ||
        !Resources::get_instance()->has_resource(neighbour + "/scene"))
    {
        std::fprintf(stderr, "bench_scenes: %s or %s has no scene manifest in %s\n", location.c_str(),
                     neighbour.c_str(), game.c_str());
        return 1;
    }

    {
        Tolbek4 tolbek;
        if (!tolbek.init(false))
            return 1;
        Game_hub* hub = Game_hub::get_instance();
        Render_context* context = hub->get_render_context();
        Tolbek_render* renderer = tolbek.get_tolbek_render();
        Effect* down_scale = context->get_effect("anti_aliasing");
        Scene_manager* manager = hub->get_scene_manager();
        manager->set_current_scene(location);
        auto scene_frame = [&] {
            context->process_events(false);
            tolbek.frame();
        };
        // Warm up both: first uploads of the tiles and the programs.
        measure(0.3, scene_frame);
        measure(0.3, [&] { bare_frame(context, renderer, down_scale); });

        double best_scene = 0.0, best_bare = 0.0;
        for (int round = 0; round < rounds; ++round)
        {
            best_scene = std::max(best_scene, measure(seconds, scene_frame));
            best_bare = std::max(best_bare, measure(seconds, [&] { bare_frame(context, renderer, down_scale); }));
        }
        std::printf("window %dx%d, doubled target %dx%d, %s\n", context->get_width(), context->get_height(),
                    2 * context->get_width(), 2 * context->get_height(), location.c_str());
        std::printf("scene frame:     %8.1f frames/s  (%.2f ms)\n", best_scene, 1000.0 / best_scene);
        std::printf("bare pipeline:   %8.1f frames/s  (%.2f ms)\n", best_bare, 1000.0 / best_bare);
        const double cost_ratio = best_bare / best_scene;
        std::printf("scene frame cost / bare pipeline cost: %.2f (aim: at most 1.5)\n", cost_ratio);

        // The neighbour loads in the background, then the game moves there.
        wait_for_loads(hub->get_load_queue());
        std::vector<double> times;
        double switch_frame = 0.0;
        for (int i = 0; i < 60; ++i)
        {
            const Clock::time_point start = Clock::now();
            if (i == 30)
                manager->set_current_scene(neighbour);
            scene_frame();
            glFinish();
            const double t = seconds_since(start);
            times.push_back(t);
            if (i >= 30 && i < 33)
                switch_frame = std::max(switch_frame, t);
        }
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::printf("switch to %s: longest frame %.2f ms, median frame %.2f ms, ratio %.2f (aim: at most 1.5)\n",
                    neighbour.c_str(), switch_frame * 1000.0, median * 1000.0, switch_frame / median);

        // A sprite switched on and off every frame: the whole scene is drawn
        // each time, as while scrolling.
        auto* current = dynamic_cast<Adventure_scene*>(manager->get_current_scene());
        Sprite* last = current->get_scenery()->get_sprite_at_index(current->get_scenery()->get_sprite_count() - 1);
        const double redrawn = measure(seconds, [&] {
            last->is_enabled() ? last->disable() : last->enable();
            scene_frame();
        });
        last->enable();
        std::printf("frame drawing the whole scene (%s): %8.1f frames/s  (%.2f ms), cost %.2f times the bare "
                    "pipeline\n",
                    neighbour.c_str(), redrawn, 1000.0 / redrawn, best_bare / redrawn);
        // The switch frame draws a new picture where the median frame keeps
        // one; against a frame that draws the same location anew, what is
        // left is the switch itself (collecting the preloaded scene).
        std::printf("switch frame / frame drawing the whole scene: %.2f\n", switch_frame * redrawn);
    }
    Resources::get_instance()->remove_resource_provider(&provider);
    Resources::release();
    return 0;
}
