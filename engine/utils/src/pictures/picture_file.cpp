/*
 * Wraps stb_image for the content tools. Each call opens the named file once through a FILE held
 * by a unique_ptr, hands it to stb, and turns a failure into the name plus stb's reason. read_info
 * reads only the header, for sizes and a stored-format number. load_rgba and load_l16 share
 * load_pixels, which copies stb's buffer into the picture's vector and frees it.
 */
#include "pictures/picture_file.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <memory>

namespace Picture_file {
namespace {

struct Stb_free
{
    // Buffers from stb go back through stbi_image_free.
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

std::string failure(const std::string& file)
{
    // The reason can be null; a fixed text then stands in.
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
    // The null handle is returned with `error` set, and callers test it.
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
        // Four channels, or any other count, fall here.
        default: info.stored_format = STORED_A8R8G8B8; break;
        }
    }
    return true;
}

namespace {

// Reads the whole picture with stb's `read` (8- or 16-bit samples,
// `channels` per pixel) into `picture`.
template <typename Picture, typename Read>
bool load_pixels(const std::string& name, int channels, Read read, Picture& picture, std::string& error)
{
    const File file = open(name, error);
    if (!file)
        return false;
    int width = 0;
    int height = 0;
    int stored_channels = 0;
    using Sample = typename decltype(picture.pixels)::value_type;
    // Asking for `channels` makes stb convert to that count; the file's own count in
    // stored_channels is not used for sizing.
    const std::unique_ptr<Sample, Stb_free> pixels(read(file.get(), &width, &height, &stored_channels, channels));
    if (!pixels)
    {
        error = failure(name);
        return false;
    }
    picture.width = width;
    picture.height = height;
    // width * height * channels samples: a 3 x 2 RGBA picture copies 24 bytes.
    picture.pixels.assign(pixels.get(), pixels.get() + size_t(width) * height * channels);
    return true;
}

} // namespace

bool load_rgba(const std::string& name, bool keep_alpha, Rgba& picture, std::string& error)
{
    if (!load_pixels(name, 4, stbi_load_from_file, picture, error))
        return false;
    // Alpha is every fourth byte, starting at index 3.
    if (!keep_alpha)
        for (size_t alpha = 3; alpha < picture.pixels.size(); alpha += 4)
            picture.pixels[alpha] = 255;
    return true;
}

bool load_l16(const std::string& name, L16& picture, std::string& error)
{
    return load_pixels(name, 1, stbi_load_from_file_16, picture, error);
}

} // namespace Picture_file
