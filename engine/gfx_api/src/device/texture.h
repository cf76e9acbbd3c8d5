#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texel formats a texture can report. Values are fixed: scripts use them.
enum Texture_format
{
    TF_A8R8G8B8 = 0, // 32 bits, bytes B, G, R, A in memory
    TF_X8R8G8B8 = 1, // 32 bits, bytes B, G, R, unused
    TF_R5G6B5 = 2,   // 16 bits, red in the high bits
    TF_DXT1 = 3,     // 4x4 blocks of 8 bytes
    TF_DXT5 = 4      // 4x4 blocks of 16 bytes
};

// Level 0 of a locked texture: the first row and the distance between rows
// in bytes (rows of 4x4 blocks for DXT formats), top row first.
struct Lock_pointer
{
    void* data = nullptr;
    int scanline_width = 0;
};

// A texture made by the render context, with a size or from a DDS resource.
// Whoever asked the render context for it owns it. Textures loaded under one
// name share one device texture.
//
// A dynamic texture (made with a size and CTF_DYNAMIC) is one the engine
// draws into often: it keeps level 0 in memory, so a lock hands out that
// copy without reading the device, and unlock_rows sends only the rows that
// changed.
class Texture
{
public:
    explicit Texture(const std::string& name) : m_name(name) {}
    virtual ~Texture() = default;

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // The resource name; empty for textures made with a size.
    const std::string& get_name() const { return m_name; }

    // Size and format of level 0; these and lock/unlock need a plain 2-D
    // texture (not a cube or volume texture).
    virtual int get_width() = 0;
    virtual int get_height() = 0;
    virtual Texture_format get_format() = 0;
    // Maps level 0 into memory; the null pointer when it cannot be locked.
    virtual Lock_pointer lock(bool read_only = false) = 0;
    // Maps a rectangle of level 0 for writing only (uncompressed formats):
    // rows of the rectangle, `scanline_width` apart, nothing read back, so
    // every texel of it must be written. unlock then uploads only those rows.
    // The null pointer when it cannot be locked or lies outside level 0.
    virtual Lock_pointer lock_rect(int x, int y, int width, int height) = 0;
    // Writes what was changed back to the device, unless locked read-only.
    virtual void unlock() = 0;
    // Unlocks a texture whose changes since the lock lie within the rows
    // [first_row, first_row + row_count): a dynamic texture sends only those
    // to the device, any other texture all of level 0.
    virtual void unlock_rows(int first_row, int row_count) = 0;
    // Level 0 replaced by `texels`, laid out as a lock lays them out (rows
    // of the lock's pitch, top first), as lock, copy and unlock would do;
    // a texture not yet on the device takes the bytes over without copying.
    // False (logged) when they are not the size of level 0 or the texture
    // cannot be written.
    virtual bool set_texels(std::vector<uint8_t>&& texels) = 0;
    // Moves on whenever the texels may have changed: an unlock that writes,
    // set_texels, drawing into the texture as a render target, losing it in
    // a context reset. No two textures share a value, so what was learnt of
    // the texels still holds while the serial is the one seen then.
    virtual uint64_t get_content_serial() = 0;
    // Writes all levels as a DDS file.
    virtual bool save_to_file(const std::string& file_name) = 0;

private:
    std::string m_name;
};
