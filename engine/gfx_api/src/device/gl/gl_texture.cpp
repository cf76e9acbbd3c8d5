/*
 * Keeps each texture's texels in memory until the device thread needs them, uploads them to GL
 * lazily, and lets the engine lock, set, read back and save them. GL_texture_storage holds the GL
 * name, the file surfaces or level-0 bytes still to upload, a mutex and the pending, locked,
 * dynamic, scratch and render_target flags; GL_Texture is the engine's handle onto a shared
 * storage. On the device thread get_name runs upload while texels are pending, and unlock_rows
 * either sends changed texels to GL at once or marks the storage pending. Each bind here goes
 * through the render context's state cache on the last texture unit, and every change of texels
 * takes a fresh content_serial.
 */
#include "device/gl/gl_texture.h"

#include "device/gl/gl_render_context.h"

#include "core/assertion.h"
#include "core/log.h"
#include "core/system_info.h"
#include "pictures/dxt_decoder.h"

#include <algorithm>

namespace {

// Uploads use the last unit, so that the units effects bind stay as they are.
const int k_upload_unit = GL_state_cache::k_texture_units - 1;

const char* const k_module = "GL_Render_context";

// Shared by all storages, whose mutexes do not guard one another, so increments from several
// threads need the atomic.
std::atomic<uint64_t> g_next_content_serial{1};

} // namespace

// Uncompressed formats map straight to GL whatever `decompressed` says; DXT formats map to S3TC
// blocks, or, when decompressed, to the BGRA8 layout decode_dxt produces. Example: DXT3 gives
// DXT3_EXT compressed, but DXT3 with decompressed true gives GL_RGBA8 uncompressed.
GL_pixel_format gl_pixel_format(Pixel_format format, bool decompressed)
{
    switch (format)
    {
    case Pixel_format::A8R8G8B8:
    case Pixel_format::X8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    case Pixel_format::R5G6B5:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
    default:
        break;
    }
    if (decompressed)
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    switch (format)
    {
    case Pixel_format::DXT1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case Pixel_format::DXT2:
    case Pixel_format::DXT3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    // Every remaining format, DXT5 among them, takes the DXT5 block layout.
    default:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    }
}

void GL_texture_storage::note_content_changed()
{
    // Post-increment of the shared counter, so no two changes on any storages share a serial and
    // later changes get higher numbers.
    content_serial = g_next_content_serial++;
}

GL_texture_storage::~GL_texture_storage()
{
    if (name && context)
        context->release_texture_name(name);
}

GLenum GL_texture_storage::get_target() const
{
    switch (kind)
    {
    case Texture_kind::CUBE:
        return GL_TEXTURE_CUBE_MAP;
    case Texture_kind::VOLUME:
        return GL_TEXTURE_3D;
    default:
        return GL_TEXTURE_2D;
    }
}

// Returns 0 off the device thread and never uploads there. While a lock is out the upload waits,
// since the lock's pointer may lie in level0; the current name, possibly 0, is returned meanwhile.
GLuint GL_texture_storage::get_name()
{
    if (!context || !context->is_device_thread())
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (pending && !locked && !scratch)
        upload();
    return name;
}

// Limits sampling to the levels defined: levels 1 gives max level 0, so a single-level texture is
// complete without mip-maps. X8R8G8B8 is stored as RGBA8, so the swizzle reads alpha as one
// whatever its byte holds.
void GL_texture_storage::set_level_range()
{
    const GLenum target = get_target();
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (format == Pixel_format::X8R8G8B8)
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
}

// Volume surfaces go up as given, never decoded; 2D and cube surfaces are decoded first when the
// storage is marked decompressed.
void GL_texture_storage::upload_surface(const Dds_surface& surface, GLenum face_target)
{
    const GL_pixel_format gl = gl_pixel_format(format, decompressed);
    if (kind == Texture_kind::VOLUME)
    {
        glTexImage3D(face_target, surface.level, gl.internal_format, surface.width, surface.height, surface.depth, 0,
                     gl.format, gl.type, surface.data);
        return;
    }
    if (decompressed)
    {
        const std::vector<uint8_t> texels = decode_dxt(format, surface.data, surface.width, surface.height);
        glTexImage2D(face_target, surface.level, gl.internal_format, surface.width, surface.height, 0, gl.format,
                     gl.type, texels.data());
    }
    else if (gl.compressed)
        glCompressedTexImage2D(face_target, surface.level, gl.internal_format, surface.width, surface.height, 0,
                               GLsizei(surface.size), surface.data);
    else
        glTexImage2D(face_target, surface.level, gl.internal_format, surface.width, surface.height, 0, gl.format,
                     gl.type, surface.data);
}

// Defines the whole GL texture: file surfaces first (filling cube faces the file lacks), then
// level 0 from level0 or zeros, then the level range and mip-maps. Runs with the storage mutex
// held by get_name.
void GL_texture_storage::upload()
{
    const GLenum target = get_target();
    if (!name)
        glGenTextures(1, &name);
    context->state().bind_texture(k_upload_unit, target, name);
    bool defined = false;
    if (resource)
    {
        if (kind == Texture_kind::CUBE)
            for (int face = 0; face < 6; ++face)
            {
                // A set bit means the file holds that face; e.g. face_mask 0x3d leaves face 1 to
                // be filled with zeros.
                if (dds.face_mask & (1u << face))
                    continue;
                // A face the file lacks stays black; GL needs every face.
                for (int level = 0; level < levels; ++level)
                {
                    // Halves per level but never below 1: width 64 at level 7 gives 0, so 1. Cube
                    // faces are square, so width serves for both sides.
                    const uint32_t extent = width >> level ? width >> level : 1;
                    // Sized by the format's own rows, so compressed formats get whole zero blocks.
                    std::vector<uint8_t> zeros(row_bytes(format, extent) * row_count(format, extent));
                    Dds_surface blank{face, level, extent, extent, 1, 0, 0, zeros.data(), zeros.size()};
                    upload_surface(blank, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
                }
            }
        for (const Dds_surface& surface : dds.surfaces)
            upload_surface(surface, kind == Texture_kind::CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.face : target);
        // All six faces are now defined, whatever the file held.
        face_mask = 0x3f;
        resource.reset();
        dds = Dds_image();
        defined = true;
    }
    // After file surfaces, a compressed level 0 is replaced in place so the file's other levels
    // stay; otherwise level 0 is redefined at the storage's size.
    if (!level0.empty() || !defined)
    {
        // Level 0 changed through a lock before the first upload, or a
        // texture made with a size: its texels, zeros until written.
        if (level0.empty())
            level0.assign(row_bytes(format, width) * row_count(format, height), 0);
        const GL_pixel_format gl = gl_pixel_format(format, decompressed);
        if (decompressed)
        {
            const std::vector<uint8_t> texels = decode_dxt(format, level0.data(), width, height);
            glTexImage2D(target, 0, gl.internal_format, width, height, 0, gl.format, gl.type, texels.data());
        }
        else if (gl.compressed && defined)
            glCompressedTexSubImage2D(target, 0, 0, 0, width, height, gl.internal_format, GLsizei(level0.size()),
                                      level0.data());
        else if (gl.compressed)
            glCompressedTexImage2D(target, 0, gl.internal_format, width, height, 0, GLsizei(level0.size()),
                                   level0.data());
        else
            glTexImage2D(target, 0, gl.internal_format, width, height, 0, gl.format, gl.type, level0.data());
        // Dynamic textures keep level0 as their copy in memory, which lock and upload_dynamic_rows
        // read and write; others free it.
        if (!dynamic)
        {
            level0.clear();
            level0.shrink_to_fit();
        }
    }
    set_level_range();
    if (autogen_mipmap)
        glGenerateMipmap(target);
    // Cleared only here, after the texture is fully defined.
    pending = false;
}

// set_render_target calls this only while name is 0. Pending errors are drained first so the check
// below sees only errors from this allocation; on failure the name is deleted through the state
// cache, so its mirror forgets it, and left 0.
bool GL_texture_storage::allocate_render_target()
{
    const GL_pixel_format gl = gl_pixel_format(format, false);
    glGenTextures(1, &name);
    context->state().bind_texture(k_upload_unit, GL_TEXTURE_2D, name);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // No data: GL allocates level 0 with undefined texels.
    glTexImage2D(GL_TEXTURE_2D, 0, gl.internal_format, width, height, 0, gl.format, gl.type, nullptr);
    set_level_range();
    if (glGetError() != GL_NO_ERROR)
    {
        context->state().delete_texture(name);
        name = 0;
        return false;
    }
    return true;
}

// Nothing is read back first; afterwards lock and read_levels see name 0 and work from what is
// kept in memory.
void GL_texture_storage::release_device_copy()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (name)
        context->state().delete_texture(name);
    name = 0;
    note_content_changed();
}

// Fills `out` face by face, levels in order within each face: a cube with 3 levels gives 18
// buffers. Without a GL name it returns what memory holds and fails for render targets, whose
// texels lived only on the device.
bool GL_texture_storage::read_levels(std::vector<std::vector<uint8_t>>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    out.clear();
    if (!name)
    {
        if (resource)
            for (const Dds_surface& surface : dds.surfaces)
                out.emplace_back(surface.data, surface.data + surface.size);
        else
            out.push_back(level0.empty() ? std::vector<uint8_t>(row_bytes(format, width) * row_count(format, height))
                                         : level0);
        // Level-0 edits made through a lock before the upload replace the file's first surface.
        if (!level0.empty() && !out.empty())
            out[0] = level0;
        return !render_target;
    }
    if (!context || !context->is_device_thread())
        return false;
    const GLenum target = get_target();
    context->state().bind_texture(k_upload_unit, target, name);
    // Decompressed storage holds decoded BGRA8 texels on the device, so sizes are those of
    // A8R8G8B8.
    const Pixel_format stored = decompressed ? Pixel_format::A8R8G8B8 : format;
    const GL_pixel_format gl = gl_pixel_format(format, decompressed);
    const int faces = kind == Texture_kind::CUBE ? 6 : 1;
    for (int face = 0; face < faces; ++face)
    {
        uint32_t w = width, h = height, d = depth;
        for (int level = 0; level < levels; ++level)
        {
            out.emplace_back(row_bytes(stored, w) * row_count(stored, h) * d);
            const GLenum face_target = kind == Texture_kind::CUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
            if (gl.compressed)
                glGetCompressedTexImage(face_target, level, out.back().data());
            else
                glGetTexImage(face_target, level, gl.format, gl.type, out.back().data());
            // Each dimension halves and stops at 1: 8x2 goes to 4x1, then 2x1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
        }
    }
    return true;
}

GL_Texture::GL_Texture(GL_Render_context* context, const std::string& name,
                       std::shared_ptr<GL_texture_storage> storage)
    : Texture(name), m_context(context), m_storage(std::move(storage))
{
}

GL_Texture::~GL_Texture()
{
    if (m_context)
        m_context->on_texture_destroyed(this);
}

// Sizes, format and locks apply to plain textures only; cube and volume textures report 0 and
// X8R8G8B8.
bool GL_Texture::is_plain()
{
    return DATA_CHECK(m_storage->kind == Texture_kind::PLAIN);
}

int GL_Texture::get_width()
{
    return is_plain() ? int(m_storage->width) : 0;
}

int GL_Texture::get_height()
{
    return is_plain() ? int(m_storage->height) : 0;
}

Texture_format GL_Texture::get_format()
{
    if (!is_plain())
        return TF_X8R8G8B8;
    switch (m_storage->format)
    {
    case Pixel_format::A8R8G8B8:
        return TF_A8R8G8B8;
    case Pixel_format::X8R8G8B8:
        return TF_X8R8G8B8;
    case Pixel_format::R5G6B5:
        return TF_R5G6B5;
    case Pixel_format::DXT1:
        return TF_DXT1;
    case Pixel_format::DXT5:
        return TF_DXT5;
    default:
        DATA_CHECK(!"texture format without a Texture_format");
        return TF_X8R8G8B8;
    }
}

// Three sources: a dynamic texture hands out level0; one on the device reads level 0 back into
// staging; one not yet uploaded hands out level0, seeded from the file's first surface or zeros.
// The locked flag holds the lock past this call, since the mutex is released on return.
Lock_pointer GL_Texture::lock(bool read_only)
{
    Lock_pointer result;
    if (!is_plain())
        return result;
    GL_texture_storage& s = *m_storage;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.locked)
    {
        REFUSE(k_module, "texture \"%s\" is locked already", get_name().c_str());
        return result;
    }
    const size_t pitch = row_bytes(s.format, s.width);
    const size_t size = pitch * row_count(s.format, s.height);
    if (s.dynamic)
    {
        // The copy in memory is what the device holds: nothing to read back.
        if (s.level0.size() != size)
            s.level0.assign(size, 0);
        result.data = s.level0.data();
    }
    else if (s.name)
    {
        // A decompressed device copy holds decoded BGRA8, not this format's blocks, so it cannot
        // be handed out as this format.
        if (!m_context || !m_context->is_device_thread() || s.decompressed)
        {
            REFUSE(k_module, "texture \"%s\" can only be locked on the device thread", get_name().c_str());
            return result;
        }
        const GL_pixel_format gl = gl_pixel_format(s.format, false);
        s.staging.resize(size);
        // Mesa's llvmpipe (22.3) has been seen to hand out a render target's
        // texels before its rasteriser threads finished drawing them, about
        // one read in ten; reading a target is rare enough to wait for the
        // device first.
        if (s.render_target)
            glFinish();
        m_context->state().bind_texture(k_upload_unit, GL_TEXTURE_2D, s.name);
        if (gl.compressed)
            glGetCompressedTexImage(GL_TEXTURE_2D, 0, s.staging.data());
        else
            glGetTexImage(GL_TEXTURE_2D, 0, gl.format, gl.type, s.staging.data());
        result.data = s.staging.data();
    }
    else
    {
        if (s.render_target)
        {
            REFUSE(k_module, "render target lost in a context reset cannot be locked");
            return result;
        }
        if (s.level0.empty())
        {
            if (s.resource && !s.dds.surfaces.empty())
                s.level0.assign(s.dds.surfaces[0].data, s.dds.surfaces[0].data + s.dds.surfaces[0].size);
            else
                s.level0.assign(size, 0);
        }
        result.data = s.level0.data();
    }
    result.scanline_width = int(pitch);
    s.locked = true;
    s.locked_read_only = read_only;
    return result;
}

// Compressed formats, render targets and rectangles outside level 0 are refused; e.g. on a width
// of 64, x 60 with width 8 ends at 68 and is refused. Negative values are rejected before the
// unsigned casts.
Lock_pointer GL_Texture::lock_rect(int x, int y, int width, int height)
{
    Lock_pointer result;
    if (!is_plain())
        return result;
    GL_texture_storage& s = *m_storage;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.locked)
    {
        REFUSE(k_module, "texture \"%s\" is locked already", get_name().c_str());
        return result;
    }
    if (gl_pixel_format(s.format, false).compressed || s.render_target || x < 0 || y < 0 || width <= 0 ||
        height <= 0 || uint32_t(x) + uint32_t(width) > s.width || uint32_t(y) + uint32_t(height) > s.height)
    {
        REFUSE(k_module, "texture \"%s\": rectangle %d,%d %dx%d cannot be locked", get_name().c_str(), x, y,
               width, height);
        return result;
    }
    // One texel's bytes; compressed formats are already refused, so this is per texel.
    const size_t texel = row_bytes(s.format, 1);
    if (s.dynamic)
    {
        // The copy in memory is the texture: the rectangle is written there
        // and its rows go to the device on unlock.
        const size_t pitch = row_bytes(s.format, s.width);
        if (s.level0.size() != pitch * s.height)
            s.level0.assign(pitch * s.height, 0);
        // Example: pitch 256 bytes (64 texels of 4 bytes), x 2, y 3 gives offset 3*256 + 2*4 =
        // 776.
        result.data = s.level0.data() + pitch * size_t(y) + texel * size_t(x);
        result.scanline_width = int(pitch);
        s.locked_rect = true;
        s.rect_y = y;
        s.rect_height = height;
    }
    else if (s.name)
    {
        if (!m_context || !m_context->is_device_thread())
        {
            REFUSE(k_module, "texture \"%s\" can only be locked on the device thread", get_name().c_str());
            return result;
        }
        s.staging.resize(texel * size_t(width) * size_t(height));
        result.data = s.staging.data();
        // Staging is packed tightly: 10 texels of 4 bytes give rows of 40 bytes.
        result.scanline_width = int(texel) * width;
        s.locked_rect = true;
        s.rect_x = x;
        s.rect_y = y;
        s.rect_width = width;
        s.rect_height = height;
    }
    else
    {
        // Not on the device yet: the rectangle of the texels kept for the upload.
        const size_t pitch = row_bytes(s.format, s.width);
        if (s.level0.empty())
        {
            if (s.resource && !s.dds.surfaces.empty())
                s.level0.assign(s.dds.surfaces[0].data, s.dds.surfaces[0].data + s.dds.surfaces[0].size);
            else
                s.level0.assign(pitch * s.height, 0);
        }
        // No rectangle is recorded: the whole level goes up with the upload.
        result.data = s.level0.data() + pitch * size_t(y) + texel * size_t(x);
        result.scanline_width = int(pitch);
    }
    s.locked = true;
    s.locked_read_only = false;
    return result;
}

// For a rectangle lock the recorded rectangle decides what goes up, not these rows.
void GL_Texture::unlock()
{
    unlock_rows(0, int(m_storage->height));
}

// Called with the storage mutex held. Rows are clamped to the texture: height 100, first_row 90,
// row_count 20 gives rows 90 to 100; first_row -5, row_count 10 gives rows 0 to 5. Whole rows go
// up from level0 at full width.
void GL_Texture::upload_dynamic_rows(int first_row, int row_count)
{
    GL_texture_storage& s = *m_storage;
    const int height = int(s.height);
    const int first = std::clamp(first_row, 0, height);
    const int end = std::clamp(first_row + std::max(row_count, 0), first, height);
    if (first == end)
        return;
    if (!s.name || !m_context || !m_context->is_device_thread())
    {
        // Not on the device yet (or not from here): the whole level goes up
        // when the device thread first needs it.
        s.pending = !s.scratch;
        return;
    }
    const GL_pixel_format gl = gl_pixel_format(s.format, false);
    const size_t pitch = row_bytes(s.format, s.width);
    m_context->state().bind_texture(k_upload_unit, GL_TEXTURE_2D, s.name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, s.width, end - first, gl.format, gl.type,
                    s.level0.data() + size_t(first) * pitch);
    if (s.autogen_mipmap)
        glGenerateMipmap(GL_TEXTURE_2D);
}

// Unlocking twice does nothing. A read-only lock only drops staging and leaves the serial as it
// was; any other marks the content changed and sends the rectangle, the rows or the whole level to
// GL, or marks the storage pending when it is not on the device.
void GL_Texture::unlock_rows(int first_row, int row_count)
{
    GL_texture_storage& s = *m_storage;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.locked)
        return;
    s.locked = false;
    if (s.locked_read_only)
    {
        s.staging.clear();
        return;
    }
    s.note_content_changed();
    if (s.locked_rect && s.dynamic)
    {
        s.locked_rect = false;
        upload_dynamic_rows(s.rect_y, s.rect_height);
        return;
    }
    if (s.dynamic)
    {
        upload_dynamic_rows(first_row, row_count);
        return;
    }
    if (s.locked_rect)
    {
        s.locked_rect = false;
        if (s.name && m_context && m_context->is_device_thread())
        {
            const GL_pixel_format gl = gl_pixel_format(s.format, false);
            m_context->state().bind_texture(k_upload_unit, GL_TEXTURE_2D, s.name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, s.rect_x, s.rect_y, s.rect_width, s.rect_height, gl.format, gl.type,
                            s.staging.data());
            if (s.autogen_mipmap)
                glGenerateMipmap(GL_TEXTURE_2D);
        }
        else if (!s.name && !s.scratch)
            s.pending = true;
        return;
    }
    if (s.name && m_context && m_context->is_device_thread())
    {
        const GL_pixel_format gl = gl_pixel_format(s.format, false);
        m_context->state().bind_texture(k_upload_unit, GL_TEXTURE_2D, s.name);
        if (gl.compressed)
            glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.width, s.height, gl.internal_format,
                                      GLsizei(s.staging.size()), s.staging.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.width, s.height, gl.format, gl.type, s.staging.data());
        if (s.autogen_mipmap)
            glGenerateMipmap(GL_TEXTURE_2D);
        s.staging.clear();
    }
    else if (!s.scratch)
        s.pending = true;
}

// The inner scope releases the mutex before lock() takes it again, as std::mutex cannot be locked
// twice by one thread. Size must equal level 0 exactly.
bool GL_Texture::set_texels(std::vector<uint8_t>&& texels)
{
    if (!is_plain())
        return false;
    GL_texture_storage& s = *m_storage;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        const size_t size = row_bytes(s.format, s.width) * row_count(s.format, s.height);
        if (texels.size() != size || s.render_target || s.locked)
        {
            REFUSE(k_module, "texture \"%s\": %zu bytes of texels cannot be set (level 0 holds %zu)",
                   get_name().c_str(), texels.size(), size);
            return false;
        }
        // Not on the device yet: the bytes wait for the upload as a lock's
        // would, without a copy.
        if (!s.name)
        {
            s.note_content_changed();
            // Moved, not copied; the next get_name on the device thread uploads it.
            s.level0 = std::move(texels);
            s.pending = !s.scratch;
            return true;
        }
    }
    // On the device the bytes go through a normal lock and unlock, which reads level 0 back before
    // overwriting it.
    const Lock_pointer lock = this->lock(false);
    if (!lock.data)
        return false;
    std::copy(texels.begin(), texels.end(), static_cast<uint8_t*>(lock.data));
    unlock();
    return true;
}

// The Dds_image points into `surfaces`, which lives until encode_dds returns.
bool GL_Texture::save_to_file(const std::string& file_name)
{
    std::vector<std::vector<uint8_t>> surfaces;
    if (!m_storage->read_levels(surfaces))
    {
        REFUSE(k_module, "texture \"%s\" cannot be read for saving", get_name().c_str());
        return false;
    }
    const GL_texture_storage& s = *m_storage;
    Dds_image image;
    // Decompressed storage reads back decoded BGRA8, so it is saved as A8R8G8B8.
    image.format = s.decompressed ? Pixel_format::A8R8G8B8 : s.format;
    image.kind = s.kind;
    image.width = s.width;
    image.height = s.height;
    image.depth = s.depth;
    // Buffers are face by face, so 18 buffers of a cube give 3 levels.
    image.levels = int(surfaces.size()) / (s.kind == Texture_kind::CUBE ? 6 : 1);
    image.face_mask = s.kind == Texture_kind::CUBE ? s.face_mask : 0;
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        Dds_surface surface;
        surface.data = surfaces[i].data();
        surface.size = surfaces[i].size();
        image.surfaces.push_back(surface);
    }
    return DATA_CHECK(System_info::write_file(file_name, encode_dds(image)));
}
