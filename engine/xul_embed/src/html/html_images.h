#pragma once

#include <map>
#include <string>

struct _cairo_surface;
typedef struct _cairo_surface cairo_surface_t;

// The pictures a document shows, by resource id, decoded once (any format
// stb_image reads) into premultiplied ARGB32 surfaces.
class Html_images
{
public:
    static constexpr int k_max_side = 4096;

    Html_images() = default;
    ~Html_images();

    Html_images(const Html_images&) = delete;
    Html_images& operator=(const Html_images&) = delete;

    // The picture; null when the resource is missing or no readable picture
    // (logged once per id).
    cairo_surface_t* get(const std::string& id);

private:
    std::map<std::string, cairo_surface_t*> m_images;
};
