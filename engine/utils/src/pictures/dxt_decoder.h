#pragma once

#include "pictures/dds_image.h"

#include <cstdint>
#include <vector>

// Expands one DXT1-DXT5 surface (rows of 4x4 blocks) into 32-bit texels with
// the byte order B, G, R, A (the memory layout of A8R8G8B8), width * height
// texels, rows top to bottom. For drivers without S3TC texture compression.
std::vector<uint8_t> decode_dxt(Pixel_format format, const uint8_t* blocks, uint32_t width, uint32_t height);
