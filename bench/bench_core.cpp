// Costs of the core utilities, each against a baseline measured in the same
// run: event dispatch against calling the listeners directly, manifest
// parsing against finding its lines, timers against a bare heap of due times.
//
//     build/bin/bench_core            # all, then the summary
//     build/bin/bench_core --benchmark_repetitions=5   # medians, for a busy machine
//     build/bin/bench_core --benchmark_filter=dispatch

#include "config/config_file.h"
#include "events/event.h"
#include "time/clocks.h"
#include "time/timers.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <string>
#include <vector>

namespace {

// ---- Events -----------------------------------------------------------------

constexpr int k_listener_count = 10;

class Counting_listener : public Event_listener
{
public:
    void handle_event(Event&) override { benchmark::DoNotOptimize(++m_count); }

private:
    long m_count = 0;
};

void dispatch_to_engine_listeners(benchmark::State& state)
{
    std::vector<Counting_listener> listeners(k_listener_count);
    Event_target target;
    for (Counting_listener& listener : listeners)
        target.add_event_listener("idle", &listener);
    Event idle("idle", &target);
    for (auto _ : state)
        target.dispatch_event(idle);
}
BENCHMARK(dispatch_to_engine_listeners);

// The floor under any dispatch: the same ten virtual calls, made directly.
void direct_calls_to_listeners(benchmark::State& state)
{
    std::vector<Counting_listener> storage(k_listener_count);
    std::vector<Event_listener*> listeners;
    for (Counting_listener& listener : storage)
        listeners.push_back(&listener);
    Event_target target;
    Event idle("idle", &target);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(listeners.data());
        for (Event_listener* listener : listeners)
            listener->handle_event(idle);
    }
}
BENCHMARK(direct_calls_to_listeners);

// ---- Manifests --------------------------------------------------------------

// About 1 MB in the shape of scene manifests: commented camera sections.
const std::string& manifest_text()
{
    static const std::string text = [] {
        std::string manifest = "# Scene manifest\n[scene]\nid=harbour\nbackground=\"scenes/harbour/bg.sprite\"\n";
        char section[512];
        for (int camera = 0; manifest.size() < (1u << 20); ++camera)
        {
            std::snprintf(section, sizeof section,
                          "\n# Camera %d, seen from the quay\n[cam%d]\n"
                          "backplane_z=5000.0\nfrontplane_z=10.0\nhorizontal_viewing_angle=0.785398\n"
                          "vertical_viewing_angle=0.589049\nlook_x=-0.5\nlook_y=0.7071\nlook_z=-0.5\n"
                          "up_x=0\nup_y=0\nup_z=1\npos_x=%d.25\npos_y=-%d.5\npos_z=170.0   # eye height\n"
                          "title=\"Camera number %d\"\n",
                          camera, camera, camera * 3, camera * 7, camera);
            manifest += section;
        }
        return manifest;
    }();
    return text;
}

void parse_manifest(benchmark::State& state)
{
    const std::string& text = manifest_text();
    for (auto _ : state)
    {
        Config_file manifest;
        manifest.read_buffer(text);
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parse_manifest)->Unit(benchmark::kMillisecond);

// The floor under any line-based parser: finding every line.
void find_manifest_lines(benchmark::State& state)
{
    const std::string& text = manifest_text();
    for (auto _ : state)
    {
        size_t lines = 0;
        const char* position = text.data();
        const char* end = position + text.size();
        while (const void* newline = std::memchr(position, '\n', static_cast<size_t>(end - position)))
        {
            position = static_cast<const char*>(newline) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(find_manifest_lines)->Unit(benchmark::kMillisecond);

// ---- Timers -----------------------------------------------------------------

constexpr int k_timer_count = 100000;

// Spread-out intervals in (0, 10] s, the same in every run.
std::vector<double> timer_intervals()
{
    std::vector<double> intervals(k_timer_count);
    unsigned seed = 12345;
    for (double& interval : intervals)
    {
        seed = seed * 1664525u + 1013904223u;
        interval = 0.001 + (seed >> 8) % 10000 * 0.001;
    }
    return intervals;
}

void schedule_and_fire_timers(benchmark::State& state)
{
    const std::vector<double> intervals = timer_intervals();
    for (auto _ : state)
    {
        g_game_time = 0.0;
        Timers timers;
        Counting_listener listener;
        timers.add_event_listener("timer", &listener);
        for (double interval : intervals)
            timers.add_game_timer(interval, false);
        g_game_time = 11.0;
        timers.update_game_timers(g_game_time);
    }
    state.SetItemsProcessed(state.iterations() * k_timer_count);
}
BENCHMARK(schedule_and_fire_timers)->Unit(benchmark::kMillisecond);

// The floor under any timer set: a binary heap of the due times alone.
void heap_of_due_times(benchmark::State& state)
{
    const std::vector<double> intervals = timer_intervals();
    for (auto _ : state)
    {
        std::priority_queue<double, std::vector<double>, std::greater<double>> due_times;
        for (double interval : intervals)
            due_times.push(interval);
        while (!due_times.empty())
        {
            benchmark::DoNotOptimize(due_times.top());
            due_times.pop();
        }
    }
    state.SetItemsProcessed(state.iterations() * k_timer_count);
}
BENCHMARK(heap_of_due_times)->Unit(benchmark::kMillisecond);

// ---- Summary ----------------------------------------------------------------

// Keeps each benchmark's CPU time per iteration in nanoseconds; with
// --benchmark_repetitions the median, which is reported after the single runs.
class Recording_reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (!run.error_occurred && usable)
                nanoseconds[run.run_name.str()] =
                    run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nanoseconds;
};

struct Summary_line
{
    const char* what;
    const char* measured;
    const char* baseline;
    const char* baseline_name;
    // Turns nanoseconds per iteration into the figure printed.
    double (*figure)(double nanoseconds);
    const char* unit;
};

double per_dispatch(double ns) { return ns; }
double megabytes_per_second(double ns) { return static_cast<double>(manifest_text().size()) / (1 << 20) / (ns * 1e-9); }
double per_timer(double ns) { return ns / k_timer_count; }

// A dispatch to script listeners belongs beside the engine one, against the
// same baseline, once the script layer can be linked here.
const Summary_line k_summary[] = {
    {"event dispatched to 10 engine listeners", "dispatch_to_engine_listeners", "direct_calls_to_listeners",
     "10 direct virtual calls", per_dispatch, "ns per dispatch"},
    {"parsing a 1 MB manifest", "parse_manifest", "find_manifest_lines", "finding its lines",
     megabytes_per_second, "MB/s"},
    {"100000 timers scheduled and fired", "schedule_and_fire_timers", "heap_of_due_times", "a heap of due times",
     per_timer, "ns per timer"},
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nSummary (CPU time; ratio = time against the baseline measured in this run)\n");
    for (const Summary_line& line : k_summary)
    {
        const auto measured = reporter.nanoseconds.find(line.measured);
        const auto baseline = reporter.nanoseconds.find(line.baseline);
        if (measured == reporter.nanoseconds.end() || baseline == reporter.nanoseconds.end())
            continue;
        std::printf("  %-42s %10.1f %-16s %6.2fx %s\n", line.what, line.figure(measured->second), line.unit,
                    measured->second / baseline->second, line.baseline_name);
    }
    benchmark::Shutdown();
    return 0;
}
