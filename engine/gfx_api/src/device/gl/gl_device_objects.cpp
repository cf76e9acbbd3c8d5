/*
 * Creates GPU objects for the GL render context: textures read from DDS resources or made to a
 * given size, depth buffers matched to a render target, and vertex and index buffers. Textures are
 * recorded under a mutex. Textures whose texels still need uploading are marked pending rather
 * than filled here.
 */
#include "device/gl/gl_render_context.h"

#include "device/gl/gl_gpu_buffers.h"
#include "device/gl/gl_texture.h"

#include "core/assertion.h"
#include "core/log.h"
#include "resources.h"

namespace {

const char* const k_module = "GL_Render_context";
const int k_max_texture_extent = 16384;

// Counts mipmap levels down to 1 on the larger side, e.g. 256x64 gives 9 (256, 128, ..., 1).
int full_chain(int width, int height)
{
    int levels = 1;
    for (int largest = width > height ? width : height; largest > 1; largest >>= 1)
        ++levels;
    return levels;
}

Pixel_format pixel_format(Texture_format format)
{
    switch (format)
    {
    case TF_A8R8G8B8:
        return Pixel_format::A8R8G8B8;
    case TF_X8R8G8B8:
        return Pixel_format::X8R8G8B8;
    case TF_R5G6B5:
        return Pixel_format::R5G6B5;
    case TF_DXT1:
        return Pixel_format::DXT1;
    case TF_DXT5:
        return Pixel_format::DXT5;
    default:
        // Unknown formats are reported and treated as X8R8G8B8.
        DATA_CHECK(!"unknown texture format");
        return Pixel_format::X8R8G8B8;
    }
}

} // namespace

Texture* GL_Render_context::create_texture(const std::string& resource_name, int flags)
{
    // Any other flag combination is reported and treated as 0.
    if (flags != 0 && flags != CTF_SCRATCH)
    {
        DATA_CHECK(flags == 0 || flags == CTF_SCRATCH);
        flags = 0;
    }
    // The lock is held from the cache lookup through the insertion.
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    auto found = m_texture_cache.find(resource_name);
    if (found != m_texture_cache.end())
    {
        // One device texture serves every texture of this name.
        GL_Texture* texture = new GL_Texture(this, resource_name, found->second->get_storage());
        m_texture_cache.emplace(resource_name, texture);
        return texture;
    }

    // The resource is moved into the storage below, so its bytes stay available for the later
    // upload.
    std::unique_ptr<Resource> resource = Resources::get_instance()->get_resource(resource_name);
    if (!resource)
        return nullptr;
    const int64_t size = resource->get_size();
    // An empty resource leaves data null, which takes the same failure path as a bad DDS file.
    const uint8_t* data = size > 0 ? static_cast<const uint8_t*>(resource->get_data()) : nullptr;
    auto storage = std::make_shared<GL_texture_storage>(this);
    std::string error;
    if (!data || !parse_dds(data, size_t(size), storage->dds, error))
    {
        if (error.empty())
            error = "read == sizeof(surface_desc)";
        LOG_CRITICAL(k_module, "texture %s is no DDS file this engine reads", resource_name.c_str());
        REFUSE("assert", "Assertion failed! (%s).", error.c_str());
        return nullptr;
    }
    const Dds_image& dds = storage->dds;
    // Either extent over 16384 refuses the texture.
    if (!DATA_CHECK(dds.width <= uint32_t(k_max_texture_extent) && dds.height <= uint32_t(k_max_texture_extent)))
        return nullptr;
    storage->kind = dds.kind;
    storage->format = dds.format;
    storage->width = dds.width;
    storage->height = dds.height;
    storage->depth = dds.depth;
    storage->levels = dds.levels;
    storage->face_mask = dds.face_mask;
    storage->scratch = flags == CTF_SCRATCH;
    // Block-compressed texels are flagged for decompression when the device lacks S3TC support.
    storage->decompressed = is_block_compressed(dds.format) && !m_has_s3tc;
    storage->resource = std::move(resource);
    // Scratch textures are never marked for upload.
    storage->pending = !storage->scratch;

    GL_Texture* texture = new GL_Texture(this, resource_name, std::move(storage));
    m_texture_cache.emplace(resource_name, texture);
    return texture;
}

Texture* GL_Render_context::create_texture(int width, int height, Texture_format format, int flags)
{
    if (!DATA_CHECK(width > 0 && height > 0 && width <= k_max_texture_extent && height <= k_max_texture_extent))
        return nullptr;
    auto storage = std::make_shared<GL_texture_storage>(this);
    storage->format = pixel_format(format);
    storage->width = uint32_t(width);
    storage->height = uint32_t(height);
    storage->render_target = flags & CTF_RENDER_TARGET;
    storage->autogen_mipmap = flags & CTF_AUTOGEN_MIPMAP;
    // Drawn into by the engine often; compressed texels cannot be written
    // row by row.
    storage->dynamic = (flags & CTF_DYNAMIC) && !(flags & CTF_RENDER_TARGET) && !is_block_compressed(storage->format);
    // Mipmap generation needs storage for the full chain; otherwise the texture has one level.
    storage->levels = storage->autogen_mipmap ? full_chain(width, height) : 1;
    storage->decompressed = is_block_compressed(storage->format) && !m_has_s3tc;

    if (storage->render_target)
    {
        const bool renderable = !is_block_compressed(storage->format);
        // Render targets get their storage at once, which needs the device thread and an
        // uncompressed format.
        if (!DATA_CHECK(is_device_thread()) || !renderable || !storage->allocate_render_target())
        {
            // With CTF_NULL_ON_FAILURE it returns null without a log or a check.
            if (flags & CTF_NULL_ON_FAILURE)
                return nullptr;
            LOG_CRITICAL(k_module, "cannot make a %dx%d %s render target", width, height,
                         pixel_format_name(storage->format));
            DATA_CHECK(renderable);
            return nullptr;
        }
    }
    else
        storage->pending = true;

    GL_Texture* texture = new GL_Texture(this, std::string(), std::move(storage));
    // Only the list append takes the lock; the storage was built without it.
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    m_created_textures.push_back(texture);
    return texture;
}

Depth_buffer* GL_Render_context::create_depth_buffer(int format, Texture* render_target)
{
    if (!DATA_CHECK(render_target != nullptr) || !DATA_CHECK(is_device_thread()))
        return nullptr;
    // The depth buffer takes the render target's size, and only a plain texture qualifies.
    const GL_texture_storage& storage = *static_cast<GL_Texture*>(render_target)->get_storage();
    if (!DATA_CHECK(storage.kind == Texture_kind::PLAIN))
        return nullptr;
    // 32-bit float depth is the default, and unknown formats also get it after they are reported.
    GLenum internal_format = GL_DEPTH_COMPONENT32F;
    switch (format)
    {
    case CDB_16BIT:
        internal_format = GL_DEPTH_COMPONENT16;
        break;
    case CDB_32BIT:
        break;
    case CDB_24BIT_8BITSTENCIL:
        internal_format = GL_DEPTH24_STENCIL8;
        break;
    default:
        DATA_CHECK(!"unknown depth buffer format");
        break;
    }
    auto* depth_buffer = new GL_Depth_buffer(this, internal_format, int(storage.width), int(storage.height));
    std::lock_guard<std::mutex> lock(m_objects_mutex);
    m_depth_buffers.push_back(depth_buffer);
    return depth_buffer;
}

Vertex_buffer* GL_Render_context::create_vertex_buffer(size_t bytes)
{
    // A zero size is reported and gives null.
    return DATA_CHECK(bytes > 0) ? new GL_Vertex_buffer(this, bytes) : nullptr;
}

Index_buffer* GL_Render_context::create_index_buffer(size_t bytes)
{
    return DATA_CHECK(bytes > 0) ? new GL_Index_buffer(this, bytes) : nullptr;
}
