/*
 * Reads picture files with stb_image. read_info reports the size and a stored format without
 * decoding texels. load_rgba decodes to 8-bit RGBA and load_l16 to one 16-bit channel. Each
 * function opens the named file once, through a FILE handle that closes when the function returns,
 * and copies stb's pixel buffer into the caller's vector before Stb_free releases it. On failure
 * each returns false with the file name and a reason in `error`, and its output is left untouched.
 */
#include "picture_file.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <memory>

namespace Picture_file {
namespace {

struct Stb_free
{
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

std::string failure(const std::string& file)
{
    // stb may give no reason, so a generic text keeps the message complete.
    const char* reason = stbi_failure_reason();
    return file + ": " + (reason ? reason : "unreadable picture");
}

// stb reads through a FILE so that a name is opened exactly once per call.
struct File_closer
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, File_closer>;

File open(const std::string& name, std::string& error)
{
    File file(std::fopen(name.c_str(), "rb"));
    // Only the failure path writes `error`; on success it keeps its previous content.
    if (!file)
        error = name + ": cannot open";
    return file;
}

} // namespace

bool read_info(const std::string& name, Info& info, std::string& error)
{
    const File file = open(name, error);
    if (!file)
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_file(file.get(), &width, &height, &channels))
    {
        error = failure(name);
        return false;
    }
    // For 16 bits, one channel maps to L16 and any other count to A16B16G16R16.
    const bool sixteen_bits = stbi_is_16_bit_from_file(file.get()) != 0;
    info.width = width;
    info.height = height;
    if (sixteen_bits)
        info.stored_format = channels == 1 ? STORED_L16 : STORED_A16B16G16R16;
    else
    {
        switch (channels)
        {
        case 1: info.stored_format = STORED_L8; break;
        case 2: info.stored_format = STORED_A8L8; break;
        case 3: info.stored_format = STORED_R8G8B8; break;
        // Four channels, and any count not listed, map to A8R8G8B8.
        default: info.stored_format = STORED_A8R8G8B8; break;
        }
    }
    return true;
}

bool load_rgba(const std::string& name, bool keep_alpha, Rgba& picture, std::string& error)
{
    const File file = open(name, error);
    if (!file)
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    // Requests 4 components, so the buffer holds width*height*4 bytes whatever the file's own
    // channel count.
    const std::unique_ptr<stbi_uc, Stb_free> pixels(stbi_load_from_file(file.get(), &width, &height, &channels, 4));
    if (!pixels)
    {
        error = failure(name);
        return false;
    }
    picture.width = width;
    picture.height = height;
    // Converted to size_t before multiplying, so the byte count is not computed in int.
    picture.pixels.assign(pixels.get(), pixels.get() + size_t(width) * height * 4);
    // Without keep_alpha, every fourth byte from index 3 becomes opaque. A 2x1 picture has its
    // alphas at 3 and 7.
    if (!keep_alpha)
        for (size_t alpha = 3; alpha < picture.pixels.size(); alpha += 4)
            picture.pixels[alpha] = 255;
    return true;
}

bool load_l16(const std::string& name, L16& picture, std::string& error)
{
    const File file = open(name, error);
    if (!file)
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    // Requests one 16-bit component, so pixels holds width*height values whatever the file stores.
    const std::unique_ptr<stbi_us, Stb_free> pixels(stbi_load_from_file_16(file.get(), &width, &height, &channels, 1));
    if (!pixels)
    {
        error = failure(name);
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(pixels.get(), pixels.get() + size_t(width) * height);
    return true;
}

} // namespace Picture_file
