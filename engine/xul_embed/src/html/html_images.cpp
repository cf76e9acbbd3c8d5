/*
 * Decodes picture resources with stb_image into cairo ARGB32 surfaces and caches them by id in
 * Html_images. get looks the id up first. On a miss, decode checks the resource's size and
 * dimensions, decodes it, and converts it to premultiplied pixels. The result, null included, is
 * stored, so a failed id is not decoded or logged again. The cache destroys every surface with it.
 */
#include "html/html_images.h"

#include "core/log.h"
#include "resources.h"

#include <cairo.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <memory>

namespace {

const char* const k_module = "xul_embed";

cairo_surface_t* decode(const std::string& id)
{
    Resources* resources = Resources::find_instance();
    if (!resources || !resources->has_resource(id))
    {
        LOG_WARN(k_module, "picture %s is missing", id.c_str());
        return nullptr;
    }
    std::unique_ptr<Resource> resource = resources->get_resource(id);
    const void* data = resource ? resource->get_data() : nullptr;
    const int64_t size = resource ? resource->get_size() : 0;
    // Rejects empty resources and those too long for stb's int length.
    if (!data || size <= 0 || size > INT32_MAX)
    {
        LOG_WARN(k_module, "picture %s cannot be read", id.c_str());
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    // Only the header is read here, so a picture wider or taller than k_max_side is refused before
    // any pixel memory is allocated.
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height, &channels) ||
        width <= 0 || height <= 0 || width > Html_images::k_max_side || height > Html_images::k_max_side)
    {
        LOG_WARN(k_module, "picture %s is no picture of at most %d pixels a side", id.c_str(), Html_images::k_max_side);
        return nullptr;
    }
    // Asking for 4 channels makes stb output RGBA for any source; channels still reports the
    // file's own count.
    stbi_uc* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height,
                                          &channels, 4);
    if (!rgba)
    {
        LOG_WARN(k_module, "picture %s cannot be decoded: %s", id.c_str(), stbi_failure_reason());
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo rows are stride bytes apart, while stb rows are width times 4. Each colour is
    // premultiplied with rounding: red 200 at alpha 128 gives (25600+127)/255 = 100. The word is
    // written in native order, which is how cairo's ARGB32 is stored.
    for (int y = 0; y < height; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        const stbi_uc* in = rgba + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, in += 4)
        {
            const uint32_t a = in[3];
            const uint32_t r = (in[0] * a + 127) / 255, g = (in[1] * a + 127) / 255, b = (in[2] * a + 127) / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    stbi_image_free(rgba);
    // Tells cairo its pixel data was written directly.
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

Html_images::~Html_images()
{
    for (auto& entry : m_images)
        if (entry.second)
            cairo_surface_destroy(entry.second);
}

cairo_surface_t* Html_images::get(const std::string& id)
{
    const auto found = m_images.find(id);
    if (found != m_images.end())
        return found->second;
    cairo_surface_t* surface = decode(id);
    m_images[id] = surface;
    return surface;
}
