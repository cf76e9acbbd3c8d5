#pragma once

#include <cstddef>
#include <cstdint>

// The decoder's float samples (one array per channel, -1 to 1) as
// interleaved 16-bit samples: each x 32767, rounded to the nearest (ties to
// even, as lrint) and clamped. For one or two channels.
void interleave_samples(float** channels, size_t channel_count, size_t frames, int16_t* out);
