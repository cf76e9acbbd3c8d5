// Irradiance volume files: whatever loads is sampled at its corners, its
// centre and outside, so that a tree left pointing at missing samples or
// cells shows up as an out-of-bounds access.

#include "lighting/irradiance_volume.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Irradiance_volume volume;
    volume.read(data, size, "fuzz.irr");
    Irradiance_sample result;
    for (const Irradiance_sample& s : volume.get_samples())
        volume.sample(s.position, result);
    volume.sample(Vector3(), result);
    volume.sample(Vector3(1e30f, -1e30f, 0.5f), result);
    Irradiance_volume::light_colour(result);
    return 0;
}
