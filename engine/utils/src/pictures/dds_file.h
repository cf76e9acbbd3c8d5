#pragma once

#include "pictures/dds_image.h"

#include <cstdint>
#include <string>

// Creates or replaces the file with a DDS picture the content tools write:
// one plain 2-D surface without mip-maps, whose header gives the pitch of its
// rows (the size of all its blocks for DXT formats), then level_bytes bytes
// from `data`. False (logged) when the file cannot be written.
bool write_dds_file(const std::string& path, Pixel_format format, uint32_t width, uint32_t height,
                    const void* data);
