#pragma once

#include "device/texture.h"
#include "pictures/dds_image.h"
#include "resource.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GL_Render_context;

// The device texture behind one or more Texture objects (textures loaded
// under one name share it). It may be made on the load worker: then it
// holds its texels in memory until the device thread first needs it and
// uploads them there. Scratch textures never reach the device.
struct GL_texture_storage
{
    explicit GL_texture_storage(GL_Render_context* context) : context(context) { note_content_changed(); }
    ~GL_texture_storage();

    GL_texture_storage(const GL_texture_storage&) = delete;
    GL_texture_storage& operator=(const GL_texture_storage&) = delete;

    // The GL texture, uploading pending texels first; 0 when the texture has
    // none (scratch, lost in a reset, or off the device thread). Device
    // thread only.
    GLuint get_name();
    GLenum get_target() const;
    // Allocates the GL texture of a render target; device thread only.
    bool allocate_render_target();
    // Drops the device copy of a render target (context reset); the texture
    // stays empty until its owner replaces it.
    void release_device_copy();

    // Read back every level of every face, in DDS order; device thread, or
    // texels not yet uploaded.
    bool read_levels(std::vector<std::vector<uint8_t>>& levels);

    // A new content serial, drawn from one sequence for all textures.
    void note_content_changed();

    GL_Render_context* context; // null once the context is gone
    std::mutex mutex;
    std::atomic<uint64_t> content_serial{0};
    GLuint name = 0;
    Texture_kind kind = Texture_kind::PLAIN;
    Pixel_format format = Pixel_format::X8R8G8B8;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    int levels = 1;
    unsigned face_mask = 0; // cube faces held; all six once on the device
    bool render_target = false;
    bool autogen_mipmap = false;
    bool scratch = false;
    bool dynamic = false; // level 0 stays in memory after the upload
    bool decompressed = false; // DXT texels expanded for a driver without S3TC

    // Texels waiting for the device: a DDS resource, or level 0 in memory.
    std::unique_ptr<Resource> resource;
    Dds_image dds;
    std::vector<uint8_t> level0;
    bool pending = false;

    // Lock state. A rectangle lock keeps its rectangle for the upload.
    bool locked = false;
    bool locked_read_only = false;
    bool locked_rect = false;
    int rect_x = 0, rect_y = 0, rect_width = 0, rect_height = 0;
    std::vector<uint8_t> staging;

private:
    void upload();
    void upload_surface(const Dds_surface& surface, GLenum face_target);
    void set_level_range();
};

class GL_Texture : public Texture
{
public:
    GL_Texture(GL_Render_context* context, const std::string& name, std::shared_ptr<GL_texture_storage> storage);
    ~GL_Texture() override;

    int get_width() override;
    int get_height() override;
    Texture_format get_format() override;
    Lock_pointer lock(bool read_only = false) override;
    Lock_pointer lock_rect(int x, int y, int width, int height) override;
    void unlock() override;
    void unlock_rows(int first_row, int row_count) override;
    bool set_texels(std::vector<uint8_t>&& texels) override;
    uint64_t get_content_serial() override { return m_storage->content_serial; }
    bool save_to_file(const std::string& file_name) override;

    const std::shared_ptr<GL_texture_storage>& get_storage() const { return m_storage; }
    // The context goes first; the texture then only frees its memory.
    void detach_from_context() { m_context = nullptr; }

private:
    bool is_plain();
    // Sends rows of a dynamic texture's level 0 to the device; mutex held.
    void upload_dynamic_rows(int first_row, int row_count);

    GL_Render_context* m_context;
    std::shared_ptr<GL_texture_storage> m_storage;
};

// GL formats of a pixel format: internal format, and for uncompressed data
// the transfer format and type.
struct GL_pixel_format
{
    GLenum internal_format;
    GLenum format;
    GLenum type;
    bool compressed;
};
GL_pixel_format gl_pixel_format(Pixel_format format, bool decompressed);
