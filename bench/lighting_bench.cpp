// Sampling an irradiance volume against a plain 8-corner sum, measured in the
// same run: the volume's sample finds the leaf that holds the point (an
// octree three levels deep, as the demo's locations have) and blends its
// corners; the baseline is handed the eight corner samples and the point's
// place in the cell and only blends them.
//
//     build/bin/bench_lighting
//     build/bin/bench_lighting --benchmark_repetitions=5   # medians, for a busy machine

#include "lighting/irradiance_volume.h"

#include "core/system_info.h"
#include "directory_registry.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int k_depth = 3;
constexpr int k_cells = 1 << k_depth;
// With k_depth 3 the finest grid has 8 cells per axis, so each cell is 1600 / 8 = 200 cm wide and
// the corner grid is 9 x 9 x 9 = 729 samples.
constexpr float k_size = 1600.0f;
// Both benchmarks cycle through the same 4096 points with i % k_points, so each benchmark takes
// its points in the same order.
constexpr int k_points = 4096;

// Writes each float as its 4 raw bytes in the host's byte order.
void append_floats(std::string& out, std::initializer_list<float> values)
{
    for (float v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
}

// Numbers corners x-major with z fastest, the same order in which volume_file writes the samples;
// for example, (1, 2, 3) gives (1 * 9 + 2) * 9 + 3 = 102.
int corner_index(int x, int y, int z)
{
    return (x * (k_cells + 1) + y) * (k_cells + 1) + z;
}

// A full octree over a cube of k_size cm, samples on the corners of its
// finest grid, every value different.
std::string volume_file()
{
    // Each sample is three position floats followed by 36 values, which is 156 bytes.
    std::string samples;
    const int count = (k_cells + 1) * (k_cells + 1) * (k_cells + 1);
    // The fixed seed makes every run build the same file.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int x = 0; x <= k_cells; ++x)
        for (int y = 0; y <= k_cells; ++y)
            for (int z = 0; z <= k_cells; ++z)
            {
                const float step = k_size / k_cells;
                append_floats(samples, {x * step, y * step, z * step});
                for (int i = 0; i < 36; ++i)
                    append_floats(samples, {value(random)});
            }
    std::string cells;
    // Writes one record per node in depth-first preorder: a flag byte (1 for an inner node, 0 for
    // a leaf), eight zero bytes, eight uint32 corner indices and the eight corner positions. Each
    // record is 137 bytes, and there are 1 + 8 + 64 + 512 = 585 records. span is 8 >> level, so it
    // is 8 at the root and 1 at a leaf.
    std::function<void(int, int, int, int)> cell = [&](int level, int x, int y, int z) {
        const int span = k_cells >> level;
        cells.push_back(level < k_depth ? 1 : 0);
        cells.append(8, '\0');
        // Bit 4 of k moves the corner along x, bit 2 along y and bit 1 along z; for example, k = 5
        // is (x + span, y, z + span).
        for (int k = 0; k < 8; ++k)
        {
            const uint32_t index = uint32_t(
                corner_index(x + (k & 4 ? span : 0), y + (k & 2 ? span : 0), z + (k & 1 ? span : 0)));
            cells.append(reinterpret_cast<const char*>(&index), 4);
        }
        const float step = k_size / k_cells;
        for (int k = 0; k < 8; ++k)
            append_floats(cells, {(x + (k & 4 ? span : 0)) * step, (y + (k & 2 ? span : 0)) * step,
                                  (z + (k & 1 ? span : 0)) * step});
        // The children halve the span and use the same bit order, so each child's whole subtree
        // follows its parent before the next sibling.
        if (level < k_depth)
            for (int j = 0; j < 8; ++j)
                cell(level + 1, x + (j & 4 ? span / 2 : 0), y + (j & 2 ? span / 2 : 0), z + (j & 1 ? span / 2 : 0));
    };
    cell(0, 0, 0, 0);
    // The file is a 4-byte sample count, then the samples, then the cell records; no cell count is
    // written.
    std::string file(4, '\0');
    const uint32_t n = uint32_t(count);
    std::memcpy(&file[0], &n, 4);
    return file + samples + cells;
}

struct Fixture
{
    // Members are built in declaration order, so the directory and its registry exist before the
    // body writes the file and loads it by bare name.
    Fixture()
    {
        System_info::write_file(directory.path() + "/bench.irr", volume_file());
        volume.load("bench.irr");
        // A second seed places the points uniformly in [0, 1600) on each axis, which is inside the
        // volume.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(0.0f, k_size);
        for (int i = 0; i < k_points; ++i)
            points.emplace_back(place(random), place(random), place(random));
    }

    Temp_dir directory;
    Directory_registry registry{directory.path()};
    Irradiance_volume volume;
    std::vector<Vector3> points;
};

// The function-local static is built on the first call and then shared, so both benchmarks use one
// volume and one point list, and the file writing and loading stay outside the timed loops.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void sample_irradiance_volume(benchmark::State& state)
{
    Fixture& f = fixture();
    Irradiance_sample result;
    size_t i = 0;
    for (auto _ : state)
    {
        f.volume.sample(f.points[i++ % k_points], result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(sample_irradiance_volume);

// What a sample costs without the octree: the eight corners and the point's
// place in its cell are known, the weights and the 36 sums remain.
struct Known_cell
{
    // These point into the volume's sample vector, so they stay valid only while the fixture's
    // volume is not reloaded.
    const Irradiance_sample* corners[8];
    float fx, fy, fz;
};

void sum_eight_corners(benchmark::State& state)
{
    Fixture& f = fixture();
    // The samples are looked up with corner_index, that is, in the order volume_file wrote them.
    const std::vector<Irradiance_sample>& samples = f.volume.get_samples();
    std::vector<Known_cell> cells;
    const float step = k_size / k_cells;
    for (const Vector3& p : f.points)
    {
        Known_cell cell;
        // The clamp keeps a coordinate that reaches 1600 in the last cell. For example, p.x = 1234
        // gives 6.17, so x = 6 and fx = 0.17.
        const int x = std::min(int(p.x / step), k_cells - 1), y = std::min(int(p.y / step), k_cells - 1),
                  z = std::min(int(p.z / step), k_cells - 1);
        for (int k = 0; k < 8; ++k)
            cell.corners[k] = &samples[size_t(corner_index(x + (k >> 2 & 1), y + (k >> 1 & 1), z + (k & 1)))];
        cell.fx = p.x / step - x, cell.fy = p.y / step - y, cell.fz = p.z / step - z;
        cells.push_back(cell);
    }
    Irradiance_sample result;
    size_t i = 0;
    for (auto _ : state)
    {
        const Known_cell& cell = cells[i++ % k_points];
        std::memset(result.red, 0, sizeof result.red * 3);
        float rest[9] = {};
        for (int k = 0; k < 8; ++k)
        {
            // This is the trilinear weight, and the eight weights sum to 1. For example, with fx =
            // 0.25, fy = 0.5 and fz = 0.5, corner 7 gets 0.0625 and corner 0 gets 0.1875.
            const float w = (k & 4 ? cell.fx : 1 - cell.fx) * (k & 2 ? cell.fy : 1 - cell.fy) *
                            (k & 1 ? cell.fz : 1 - cell.fz);
            const Irradiance_sample& s = *cell.corners[k];
            for (int c = 0; c < 9; ++c)
            {
                result.red[c] += w * s.red[c];
                result.green[c] += w * s.green[c];
                result.blue[c] += w * s.blue[c];
            }
            const Vector3* vectors[3] = {&s.colour_weight, &s.weighted_colour, &s.light_direction};
            for (int v = 0; v < 3; ++v)
            {
                rest[3 * v] += w * vectors[v]->x;
                rest[3 * v + 1] += w * vectors[v]->y;
                rest[3 * v + 2] += w * vectors[v]->z;
            }
        }
        result.colour_weight = Vector3(rest[0], rest[1], rest[2]);
        result.weighted_colour = Vector3(rest[3], rest[4], rest[5]);
        result.light_direction = Vector3(rest[6], rest[7], rest[8]);
        result.light_direction.normalize();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(sum_eight_corners);

// Keeps each benchmark's CPU time per iteration in nanoseconds; with
// --benchmark_repetitions the median, which is reported after the single runs.
class Recording_reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Mean and standard-deviation aggregates are skipped. With repetitions, the median
            // arrives after the single runs and overwrites their entry under the same name.
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (!run.error_occurred && usable)
                nanoseconds[run.run_name.str()] =
                    run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        // Forwarding keeps the normal console table.
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    // Initialize removes the flags it recognises, so anything left over is unknown and ends the
    // program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nSummary (CPU time; ratio = time against the baseline measured in this run)\n");
    const auto measured = reporter.nanoseconds.find("sample_irradiance_volume");
    const auto baseline = reporter.nanoseconds.find("sum_eight_corners");
    // A --benchmark_filter may have run only one of the two benchmarks, and then no ratio is
    // printed.
    if (measured != reporter.nanoseconds.end() && baseline != reporter.nanoseconds.end())
        std::printf("  %-42s %10.1f %-16s %6.2fx %s (aim: 1.5x at most)\n", "an irradiance sample",
                    measured->second, "ns per sample", measured->second / baseline->second, "a plain 8-corner sum");
    benchmark::Shutdown();
    return 0;
}
