// Feeds arbitrary bytes to the area-file and 16-bit luminance DDS loaders,
// then reads whatever loaded, so that a map left in an inconsistent state
// shows up as an out-of-bounds access.

#include "maps/area_map.h"
#include "maps/heightmap.h"

#include <cstdint>
#include <cstdio>

namespace {

void read_back(const Area_map& map)
{
    const int width = map.get_width();
    const int height = map.get_height();
    if (width == 0 || height == 0)
        return;
    map.get_element(width - 1, height - 1);
    map.get_element(0, height / 2);
    if (map.get_run_values()[map.find_run(width - 1, height / 2)] != map.get_element(width - 1, height / 2))
        __builtin_trap();
    // Expanding or searching a map costs time in proportion to its cells,
    // and a few bytes may declare two billion of them.
    if (static_cast<int64_t>(width) * height <= (1 << 16))
    {
        int x = 0, y = 0;
        map.find_nearest_point_with_value(width / 2, height / 2, map.get_element(0, 0), x, y);
        Area_map copy;
        copy.set_from_array(map.get_as_array(), width, height);
        copy.change_mode(true);
        copy.change_mode(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused file is logged to the console; keep the fuzzer's own
    // report (on stderr) readable and the runs fast.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Area_map area_file;
    if (area_file.read_area_file(data, size))
        read_back(area_file);

    Area_map area_map;
    if (area_map.read_area_map(data, size))
        read_back(area_map);

    Heightmap heightmap;
    if (heightmap.read_heightmap(data, size))
    {
        heightmap.set_bounds(0.0f, 0.0f, 100.0f, 50.0f);
        heightmap.get_height(33.3f, 49.9f);
        heightmap.get_height(100.0f, 50.0f);
        heightmap.get_sample(0.5f, 0.5f);
    }
    return 0;
}
