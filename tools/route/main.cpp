// route: finds walk paths on a collision grid the way the engine does, for
// level designers checking their maps and for measuring the search.

#include "core/system_info.h"
#include "grid_files.h"
#include "maps/area_map.h"
#include "maps/routing.h"
#include "maps/routing_map.h"
#include "reference_routing.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const k_usage =
    "usage: route MAP SX SY TX TY [--reference]\n"
    "       route MAP --scen FILE [--reference] [--repeat N]\n"
    "\n"
    "MAP is an area file, a 16-bit luminance DDS collision map (white walkable)\n"
    "or a Moving AI .map grid ('.', 'G', 'S' walkable). The first form prints the\n"
    "smoothed path from cell (SX, SY) to (TX, TY), one \"x y\" per line, or\n"
    "\"no path\". The second runs every problem of a Moving AI .scen file and\n"
    "prints how many were solved, the mean path length and the time per path\n"
    "(processor time of the search; the wall-clock time follows).\n"
    "--reference runs the plain reference search instead of the engine's;\n"
    "--repeat runs the problems N times for steadier timings.\n";

// Reports no characters, so routing sees only the collision grid.
class No_characters : public Routing_characters
{
public:
    int get_character_count() const override { return 0; }
    Obstacle get_character(int) const override { return Obstacle{}; }
};

// Seconds of processor time this thread has used: unlike the wall clock it
// does not count the time other processes hold the processor.
double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the reference search or the engine's Routing. On success the engine branch replaces `path`
// with the calculated path.
bool route(const Routing::Map& map, bool reference, Routing::Cell start, Routing::Cell target,
           std::vector<Routing::Cell>& path)
{
    if (reference)
        return find_reference_path(map, start, target, path);
    Routing routing(map);
    if (!routing.find_path(start.x, start.y, target.x, target.y))
        return false;
    path = routing.get_calculated_path();
    return true;
}

// Sums the straight-line distances between consecutive cells, e.g. (0,0)→(3,4)→(3,5) gives 5 + 1 =
// 6; a path of fewer than two cells gives 0.
double path_length(const std::vector<Routing::Cell>& path)
{
    double length = 0.0;
    for (size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    return length;
}

// The ±1e9 bounds make the int cast safe and also reject strtol's overflow results (LONG_MIN or
// LONG_MAX), so errno need not be checked.
bool parse_int(const char* text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < -1000000000L || parsed > 1000000000L)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Exit status 1 means no path; on success each cell of the path is printed as "x y".
int run_single(const Routing::Map& map, bool reference, Routing::Cell start, Routing::Cell target)
{
    std::vector<Routing::Cell> path;
    if (!route(map, reference, start, target, path))
    {
        std::printf("no path\n");
        return 1;
    }
    for (const Routing::Cell& cell : path)
        std::printf("%d %d\n", cell.x, cell.y);
    return 0;
}

int run_scenarios(const Routing::Map& map, bool reference, const std::string& scen_path, int repeat)
{
    std::vector<Scenario> scenarios;
    std::string error;
    const std::string text = System_info::read_file(scen_path);
    // An empty file is reported as "no data" and is never parsed.
    if (text.empty() || !read_scenarios(text, scenarios, error))
    {
        std::fprintf(stderr, "route: cannot read %s: %s\n", scen_path.c_str(),
                     text.empty() ? "no data" : error.c_str());
        return 2;
    }
    // Every scenario must match the map's size; the first mismatch exits with 2 before any search
    // runs.
    for (const Scenario& scenario : scenarios)
    {
        if (scenario.map_width != map.get_width() || scenario.map_height != map.get_height())
        {
            std::fprintf(stderr, "route: the scenarios are for a %d x %d map, the map is %d x %d\n",
                         scenario.map_width, scenario.map_height, map.get_width(), map.get_height());
            return 2;
        }
    }

    size_t found = 0;
    double length_sum = 0.0;
    double optimal_sum = 0.0;
    std::vector<Routing::Cell> path;
    const auto begin = std::chrono::steady_clock::now();
    // Both clocks cover all rounds and every problem, solved or not.
    const double begin_cpu = thread_seconds();
    for (int round = 0; round < repeat; ++round)
    {
        for (const Scenario& scenario : scenarios)
        {
            path.clear();
            const bool solved = route(map, reference, Routing::Cell{scenario.start_x, scenario.start_y},
                                      Routing::Cell{scenario.goal_x, scenario.goal_y}, path);
            // Only the first round adds to the counts and lengths, so the statistics do not grow
            // with --repeat; later rounds only add time.
            if (round > 0 || !solved)
                continue;
            ++found;
            length_sum += path_length(path);
            optimal_sum += scenario.optimal_length;
        }
    }
    const double cpu_seconds = thread_seconds() - begin_cpu;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The divisor for the timings, e.g. 100 scenarios with --repeat 5 gives 500 searches.
    const size_t runs = scenarios.size() * static_cast<size_t>(repeat);

    std::printf("search: %s\n", reference ? "reference" : "engine");
    std::printf("scenarios: %zu\n", scenarios.size());
    std::printf("found: %zu\n", found);
    std::printf("no path: %zu\n", scenarios.size() - found);
    std::printf("mean path length: %.4f\n", found ? length_sum / found : 0.0);
    // Averaged over the solved problems only, so it can be compared directly with the mean path
    // length.
    std::printf("mean optimal length (octile rules): %.4f\n", found ? optimal_sum / found : 0.0);
    // Guarded because a .scen file with no problems gives zero searches.
    std::printf("time per path: %.2f us\n", runs ? cpu_seconds * 1e6 / runs : 0.0);
    std::printf("wall time per path: %.2f us\n", runs ? seconds * 1e6 / runs : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool reference = false;
    int repeat = 1;
    std::string scen_path;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--reference")
            reference = true;
        else if (arg == "--scen" && i + 1 < argc)
            scen_path = argv[++i];
        else if (arg == "--repeat" && i + 1 < argc && parse_int(argv[i + 1], repeat) && repeat > 0)
            ++i;
        else if (arg == "-h" || arg == "--help")
            return std::fputs(k_usage, stdout), 0;
        else if (arg.compare(0, 2, "--") == 0)
            return std::fputs(k_usage, stderr), 2;
        else
            args.push_back(arg);
    }
    // Accepts two forms: five positional arguments without --scen, or exactly one with --scen. The
    // check also makes sure args[0] exists before it is read.
    const bool single = scen_path.empty() && args.size() == 5;
    if (!single && !(args.size() == 1 && !scen_path.empty()))
        return std::fputs(k_usage, stderr), 2;

    const std::string bytes = System_info::read_file(args[0]);
    Area_map collision_map;
    std::string error;
    if (bytes.empty() || !read_grid_file(bytes, collision_map, error))
    {
        std::fprintf(stderr, "route: cannot read %s: %s\n", args[0].c_str(), bytes.empty() ? "no data" : error.c_str());
        return 2;
    }
    const No_characters characters;
    // One Routing_map over the collision grid and the empty character list serves both modes.
    const Routing_map map(collision_map, characters, 0, nullptr);

    if (!single)
        return run_scenarios(map, reference, scen_path, repeat);
    // Coordinates are parsed only after the map has loaded; a bad one still exits with status 2.
    int coordinates[4];
    for (int i = 0; i < 4; ++i)
    {
        if (!parse_int(args[i + 1].c_str(), coordinates[i]))
            return std::fputs(k_usage, stderr), 2;
    }
    return run_single(map, reference, Routing::Cell{coordinates[0], coordinates[1]},
                      Routing::Cell{coordinates[2], coordinates[3]});
}
