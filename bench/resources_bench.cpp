// Opening and reading many small resources: from an archive against the same
// files read directly from a folder. Prints the ratio archive/loose (below 1:
// the archive is faster).
//
//   cmake --build build --target bench_resources
//   build/bin/bench_resources [--benchmark_repetitions=N ...]
//
// The files are made in $TMPDIR (default /tmp) at start and removed at exit;
// both sides run warm, with the files in the page cache.

#include "archive_provider.h"
#include "archive_writer.h"
#include "core/log.h"
#include "filesystem_provider.h"
#include "resources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

namespace {

constexpr int k_file_count = 10000;

struct Fixture
{
    std::string root;
    Stringvec ids; // in a fixed random order, the same for every side
};

Fixture& fixture()
{
    static Fixture fixture;
    return fixture;
}

void make_files()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/bench-resources-XXXXXX";
    if (!mkdtemp(&pattern[0]))
    {
        std::perror("mkdtemp");
        std::exit(1);
    }
    Fixture& f = fixture();
    f.root = pattern;

    // Sizes like scripts, manifests and small textures: 100 bytes to 8 KiB.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> size(100, 8192);
    std::string bytes;
    for (int i = 0; i < k_file_count; ++i)
    {
        const std::string id = "data/" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".bin";
        std::filesystem::create_directories(f.root + "/loose/" + id.substr(0, id.rfind('/')));
        bytes.assign(static_cast<size_t>(size(random)), static_cast<char>('a' + i % 26));
        std::ofstream(f.root + "/loose/" + id, std::ios::binary) << bytes;
        f.ids.push_back(id);
    }
    std::shuffle(f.ids.begin(), f.ids.end(), random);

    Pack_options options;
    options.archive = f.root + "/bench";
    options.directory = f.root + "/loose";
    const Pack_result packed = pack_archive(options);
    if (!packed.ok)
    {
        std::fprintf(stderr, "pack: %s\n", packed.error.c_str());
        std::exit(1);
    }
}

void remove_files()
{
    std::error_code error;
    std::filesystem::remove_all(fixture().root, error);
}

// The baseline: open, read and close each file with plain system calls.
void loose_files(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<std::string> paths;
    for (const std::string& id : f.ids)
        paths.push_back(f.root + "/loose/" + id);
    static char buffer[65536];
    size_t total = 0;
    for (auto _ : state)
        for (const std::string& path : paths)
        {
            const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t got = read(file, buffer, sizeof buffer);
            close(file);
            total += static_cast<size_t>(got);
            benchmark::DoNotOptimize(buffer);
        }
    state.counters["bytes"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

void read_all(Resource_provider& provider, benchmark::State& state)
{
    static char buffer[65536];
    size_t total = 0;
    for (auto _ : state)
        for (const std::string& id : fixture().ids)
        {
            std::unique_ptr<Resource> resource = provider.get_resource(id);
            total += resource->read(buffer, sizeof buffer);
            benchmark::DoNotOptimize(buffer);
        }
    state.counters["bytes"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

// The archive provider alone.
void archive(benchmark::State& state)
{
    std::filesystem::current_path(fixture().root);
    Resources* resources = Resources::init_instance(true);
    Filesystem_provider root(".");
    resources->add_resource_provider(&root);
    {
        Archive_provider provider("bench", "");
        read_all(provider, state);
    }
    resources->remove_resource_provider(&root);
    Resources::release();
}

// The way the game asks: through the registry, whose root folder provider is
// asked first and misses.
void registry_with_root_folder(benchmark::State& state)
{
    std::filesystem::current_path(fixture().root);
    Resources* resources = Resources::init_instance(true);
    Filesystem_provider root(".");
    resources->add_resource_provider(&root);
    Archive_provider provider("bench", "");
    resources->add_resource_provider(&provider);
    resources->remove_resource_provider(&root);
    resources->add_resource_provider(&root);

    static char buffer[65536];
    for (auto _ : state)
        for (const std::string& id : fixture().ids)
        {
            std::unique_ptr<Resource> resource = resources->get_resource(id);
            resource->read(buffer, sizeof buffer);
            benchmark::DoNotOptimize(buffer);
        }
    resources->remove_resource_provider(&root);
    resources->remove_resource_provider(&provider);
    Resources::release();
}

// The same files unpacked, served by the registry's folder provider: what the
// game pays when its data is not packed.
void registry_loose_files(benchmark::State& state)
{
    Resources* resources = Resources::init_instance(true);
    Filesystem_provider loose(fixture().root + "/loose");
    resources->add_resource_provider(&loose);
    static char buffer[65536];
    for (auto _ : state)
        for (const std::string& id : fixture().ids)
        {
            std::unique_ptr<Resource> resource = resources->get_resource(id);
            resource->read(buffer, sizeof buffer);
            benchmark::DoNotOptimize(buffer);
        }
    resources->remove_resource_provider(&loose);
    Resources::release();
}

BENCHMARK(loose_files)->Unit(benchmark::kMillisecond);
BENCHMARK(archive)->Unit(benchmark::kMillisecond);
BENCHMARK(registry_with_root_folder)->Unit(benchmark::kMillisecond);
BENCHMARK(registry_loose_files)->Unit(benchmark::kMillisecond);

// Keeps the console output and remembers each benchmark's time per
// iteration (the median when repeated).
class Ratio_reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration ? !m_repeated : run.aggregate_name == "median")
                m_times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    void set_repeated(bool repeated) { m_repeated = repeated; }
    // Real and CPU time; zero when the benchmark did not run.
    std::pair<double, double> time(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? std::pair<double, double>{} : found->second;
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
    bool m_repeated = false;
};

} // namespace

int main(int argc, char** argv)
{
    bool repeated = false;
    for (int i = 1; i < argc; ++i)
        repeated = repeated || std::string(argv[i]).rfind("--benchmark_repetitions=", 0) == 0;
    benchmark::Initialize(&argc, argv);
    make_files();
    std::atexit(remove_files);

    Ratio_reporter reporter;
    reporter.set_repeated(repeated);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // CPU time is the steadier figure on a machine shared with other work.
    const auto loose = reporter.time("loose_files");
    if (loose.first > 0)
    {
        std::printf("\n%d resources, opened and read, time against loose_files:\n", k_file_count);
        for (const char* name : {"archive", "registry_with_root_folder", "registry_loose_files"})
            if (const auto time = reporter.time(name); time.first > 0)
                std::printf("  %-26s real %.2f  cpu %.2f\n", name, time.first / loose.first, time.second / loose.second);
    }
    benchmark::Shutdown();
    return 0;
}
