// Characters walking, each figure against a baseline measured in the same
// run:
//
// - path to curve: turning a routed path across the harbour into the walk
//   curve (cells to world points, samples, knots), against the routing
//   search of the same order. Aim: at most 0.1 (the curve is linear in the
//   path, the search in the area searched).
//
//   build/bin/bench_characters [game folder, default game/] [repetitions,
//       default 200]

#include "characters/walk_curve.h"
#include "config/config_file.h"
#include "filesystem_provider.h"
#include "maps/area_map.h"
#include "maps/routing.h"
#include "maps/routing_map.h"
#include "resources.h"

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

void path_to_curve(int repetitions)
{
    Config_file manifest("scenes/harbour/scene");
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

} // namespace

int main(int argc, char** argv)
{
    const std::string game = argc > 1 ? argv[1] : std::string(ENGINE_SOURCE_DIR) + "/game";
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    Resources::init_instance(false);
    Filesystem_provider provider(game);
    Resources::get_instance()->add_resource_provider(&provider);
    path_to_curve(repetitions);
    Resources::get_instance()->remove_resource_provider(&provider);
    Resources::release();
    return 0;
}
