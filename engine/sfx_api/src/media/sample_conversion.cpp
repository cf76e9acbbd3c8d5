#include "media/sample_conversion.h"

#include <algorithm>
#include <cstring>

namespace {

// value x 32767, rounded to the nearest (ties to even, as lrint) and
// clamped. Adding 1.5 x 2^23 leaves the rounded integer in the low bits of
// the float, without a call or a change of rounding mode.
inline int16_t to_sample(float value)
{
    const float scaled = std::min(std::max(value * 32767.0f, -32768.0f), 32767.0f) + 12582912.0f;
    int32_t bits;
    std::memcpy(&bits, &scaled, sizeof bits);
    return static_cast<int16_t>(bits - 0x4B400000);
}

// The same for four samples at once (the compiler's vector extensions): the
// conversion is most of the work the engine adds to decoding.
typedef float Four_floats __attribute__((vector_size(16)));
typedef int32_t Four_ints __attribute__((vector_size(16)));
typedef int16_t Four_samples __attribute__((vector_size(8)));
typedef int16_t Eight_samples __attribute__((vector_size(16)));

inline Four_samples to_samples(const float* values)
{
    Four_floats scaled;
    std::memcpy(&scaled, values, sizeof scaled);
    scaled *= 32767.0f;
    scaled = scaled < -32768.0f ? Four_floats{-32768.0f, -32768.0f, -32768.0f, -32768.0f} : scaled;
    scaled = scaled > 32767.0f ? Four_floats{32767.0f, 32767.0f, 32767.0f, 32767.0f} : scaled;
    scaled += 12582912.0f;
    Four_ints bits;
    std::memcpy(&bits, &scaled, sizeof bits);
    return __builtin_convertvector(bits - 0x4B400000, Four_samples);
}

} // namespace

void interleave_samples(float** pcm, size_t channels, size_t frames, int16_t* out)
{
    size_t frame = 0;
    if (channels == 1)
    {
        for (; frame + 4 <= frames; frame += 4)
        {
            const Four_samples samples = to_samples(pcm[0] + frame);
            std::memcpy(out + frame, &samples, sizeof samples);
        }
        for (; frame < frames; ++frame)
            out[frame] = to_sample(pcm[0][frame]);
        return;
    }
    for (; frame + 4 <= frames; frame += 4)
    {
        const Four_samples left = to_samples(pcm[0] + frame);
        const Four_samples right = to_samples(pcm[1] + frame);
        const Eight_samples both = __builtin_shufflevector(left, right, 0, 4, 1, 5, 2, 6, 3, 7);
        std::memcpy(out + 2 * frame, &both, sizeof both);
    }
    for (; frame < frames; ++frame)
    {
        out[2 * frame] = to_sample(pcm[0][frame]);
        out[2 * frame + 1] = to_sample(pcm[1][frame]);
    }
}
