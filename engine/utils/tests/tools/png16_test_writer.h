#pragma once

// Writes PNG pictures of 16 bits per channel (grey or RGB), which the test
// helpers of stb cannot. The image data goes into stored (uncompressed)
// deflate blocks, so no compressor is needed.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace png16_detail {

inline uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void put_be32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift);
}

inline void put_chunk(std::string& out, const char* type, const std::string& data)
{
    put_be32(out, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_be32(out, crc32(typed));
}

} // namespace png16_detail

// `samples` holds width x height x channels values, rows top to bottom.
inline bool write_png16(const std::string& path, int width, int height, int channels,
                        const std::vector<uint16_t>& samples)
{
    using namespace png16_detail;
    std::string raw; // filter byte 0 before each row, samples big-endian
    for (int y = 0; y < height; ++y)
    {
        raw += '\0';
        for (int i = 0; i < width * channels; ++i)
        {
            const uint16_t value = samples[size_t(y) * width * channels + i];
            raw += char(value >> 8);
            raw += char(value & 0xFF);
        }
    }
    std::string zlib("\x78\x01", 2);
    for (size_t offset = 0; offset == 0 || offset < raw.size(); offset += 65535)
    {
        const size_t length = std::min<size_t>(65535, raw.size() - offset);
        zlib += char(offset + length >= raw.size() ? 1 : 0);
        zlib += char(length & 0xFF);
        zlib += char(length >> 8);
        zlib += char(~length & 0xFF);
        zlib += char((~length >> 8) & 0xFF);
        zlib += raw.substr(offset, length);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(zlib, b << 16 | a);

    std::string header;
    put_be32(header, uint32_t(width));
    put_be32(header, uint32_t(height));
    header += char(16);                      // bits per sample
    header += char(channels == 1 ? 0 : 2);   // grey or RGB
    header += std::string(3, '\0');          // deflate, adaptive filters, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib);
    put_chunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return bool(out);
}
