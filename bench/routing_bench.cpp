// Runs `route --scen` on the Moving AI maps under bench/data/pathfinding with
// the engine's search and with the plain reference search of the same rules,
// and prints the time per path of each and their ratio. Times are processor
// time of the searching thread, the best of a few runs, and both searches run
// map after map in the same benchmark, so that the ratio holds on a busy
// machine too.
//
// Usage: bench_routing [MAP...]   (map names without ".map"; all by default)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Map_case
{
    const char* name;
    // Rounds over the problem file per run, and runs per search.
    int rounds;
    int engine_runs;
    int reference_runs;
};

const Map_case k_maps[] = {
    {"den201d", 40, 5, 3},
    {"den312d", 10, 5, 3},
    {"arena2", 2, 5, 2},
    {"Berlin_0_512", 1, 3, 1},
};

struct Result
{
    bool ok = false;
    long scenarios = 0;
    long found = 0;
    double mean_length = 0.0;
    double optimal_length = 0.0;
    double microseconds = 0.0;
};

double value_after(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label);
    return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + label.size());
}

Result run_route(const Map_case& map, bool reference)
{
    const std::string base = std::string(BENCH_DATA_DIR) + "/" + map.name + ".map";
    const std::string command = std::string("'") + ROUTE_TOOL + "' '" + base + "' --scen '" + base +
                                ".scen' --repeat " + std::to_string(map.rounds) + (reference ? " --reference" : "");
    FILE* pipe = popen(command.c_str(), "r");
    Result result;
    if (!pipe)
        return result;
    std::string output;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    result.ok = pclose(pipe) == 0;
    result.scenarios = static_cast<long>(value_after(output, "scenarios: "));
    result.found = static_cast<long>(value_after(output, "found: "));
    result.mean_length = value_after(output, "mean path length: ");
    result.optimal_length = value_after(output, "mean optimal length (octile rules): ");
    result.microseconds = value_after(output, "time per path: ");
    result.ok = result.ok && result.microseconds > 0.0;
    return result;
}

// The fastest of several runs; the path figures are the same in every run.
Result best_of(const Map_case& map, bool reference, int runs)
{
    Result best;
    for (int run = 0; run < runs; ++run)
    {
        const Result result = run_route(map, reference);
        if (!result.ok)
            return result;
        if (!best.ok || result.microseconds < best.microseconds)
            best = result;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> wanted(argv + 1, argv + argc);
    std::printf("%-14s %7s %7s %12s %12s %9s %10s %10s %6s\n", "map", "paths", "found", "engine us", "reference us",
                "speed-up", "length", "octile opt", "agree");
    bool all_ok = true;
    for (const Map_case& map : k_maps)
    {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), map.name) == wanted.end())
            continue;
        const Result engine = best_of(map, false, map.engine_runs);
        const Result reference = best_of(map, true, map.reference_runs);
        if (!engine.ok || !reference.ok)
        {
            std::printf("%-14s route failed\n", map.name);
            all_ok = false;
            continue;
        }
        // The two searches follow the same rules, so they must find the
        // same paths; equal counts and mean lengths are the cheap check.
        const bool agree = engine.found == reference.found && engine.mean_length == reference.mean_length;
        all_ok = all_ok && agree;
        std::printf("%-14s %7ld %7ld %12.2f %12.2f %8.1fx %10.3f %10.3f %6s\n", map.name, engine.scenarios,
                    engine.found, engine.microseconds, reference.microseconds,
                    reference.microseconds / engine.microseconds, engine.mean_length, engine.optimal_length,
                    agree ? "yes" : "NO");
    }
    std::printf("\nus: microseconds of processor time per path (best run); speed-up: reference / engine.\n"
                "length: mean length of the engine's smoothed paths; octile opt: the problem file's optimum\n"
                "under the benchmark's own movement rules, which the engine's routing does not follow.\n");
    return all_ok ? 0 : 1;
}
