/*
 * Takes a screenshot by having the frame renderer draw one frame into offscreen colour and depth
 * renderbuffers, then scaling that picture on the device into a PNG and, optionally, a thumbnail
 * PNG. screenshot swaps out the current targets and sets m_taking_screenshot while the frame
 * draws, then restores both targets afterwards. write_scaled_png blits the picture, reads it back
 * and flips its rows before writing. Framebuffers bound here bypass the state cache, so the
 * cache's framebuffer record is dropped before the targets are bound again.
 */
#include "device/gl/gl_render_context.h"

#include "core/assertion.h"
#include "core/log.h"

#include <stb_image_write.h>

#include <vector>

namespace {

const char* const k_module = "GL_Render_context";

// Makes a renderbuffer with the given storage and leaves the renderbuffer binding at zero.
GLuint make_renderbuffer(GLenum format, int width, int height)
{
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

// Scales the picture in `source` (a colour renderbuffer of the given size)
// to width x height and writes it as an RGB PNG file.
bool write_scaled_png(GLuint source, int source_width, int source_height, const std::string& path, int width,
                      int height)
{
    GLuint framebuffers[2] = {0, 0};
    glGenFramebuffers(2, framebuffers);
    const GLuint scaled = make_renderbuffer(GL_RGBA8, width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scaled);
    // An equal size is copied pixel for pixel; otherwise linear filtering smooths the scaling,
    // e.g. a 1920x1080 source down to a 320x180 thumbnail.
    const bool same_size = width == source_width && height == source_height;
    glBlitFramebuffer(0, 0, source_width, source_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      same_size ? GL_NEAREST : GL_LINEAR);

    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // On a read error nothing is written, and the GL objects are still freed before returning.
    const bool read = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(1, &scaled);
    if (!read)
        return false;

    // GL's rows run bottom to top; the file's top to bottom.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
    {
        // Row y of the file comes from GL row height-1-y: with height 4, file row 0 reads GL row
        // 3. The alpha byte of each pixel is dropped.
        const uint8_t* in = &rgba[size_t(height - 1 - y) * width * 4];
        uint8_t* out = &rgb[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x)
        {
            out[x * 3 + 0] = in[x * 4 + 0];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

} // namespace

bool GL_Render_context::screenshot(const std::string& name, int width, int height, int thumbnail_width,
                                   int thumbnail_height, bool with_texture_layers)
{
    // A call made while a screenshot is drawing is refused, so a frame renderer that asks for
    // another screenshot mid-frame gets false.
    if (!DATA_CHECK(width > 0 && height > 0 && width <= 16384 && height <= 16384) || !m_gl_context ||
        m_taking_screenshot)
        return false;
    if (!m_frame_renderer)
    {
        REFUSE(k_module, "screenshot %s: no frame renderer to draw the frame", name.c_str());
        return false;
    }
    // Drawn at the back buffer's size, or larger when both sides asked for are.
    const bool larger = width > m_width && height > m_height;
    // For example, asking for 1920x1080 with a 1024x768 back buffer draws at 1920x1080; asking for
    // 1920x600 draws at 1024x768 and stretches the result.
    m_screenshot.width = larger ? width : m_width;
    m_screenshot.height = larger ? height : m_height;
    m_screenshot.colour = make_renderbuffer(GL_RGBA8, m_screenshot.width, m_screenshot.height);
    m_screenshot.depth = make_renderbuffer(GL_DEPTH24_STENCIL8, m_screenshot.width, m_screenshot.height);

    // Both targets are null while the frame draws; they are saved here so they can be bound again
    // afterwards.
    GL_Texture* saved_colour = m_colour_target;
    GL_Depth_buffer* saved_depth = m_depth_target;
    m_taking_screenshot = true;
    m_colour_target = nullptr;
    m_depth_target = nullptr;
    bind_targets();
    // The screenshot's depth starts far, where the back buffer has none.
    clear_depth_buffer(1.0f);
    m_frame_renderer->render_frame(with_texture_layers);
    m_taking_screenshot = false;

    bool ok = write_scaled_png(m_screenshot.colour, m_screenshot.width, m_screenshot.height, name + ".png", width,
                               height);
    // The thumbnail is scaled from the full drawing, not from the main PNG, and it is written even
    // when the main file failed.
    if (thumbnail_width > 0 && thumbnail_height > 0)
        ok = write_scaled_png(m_screenshot.colour, m_screenshot.width, m_screenshot.height, name + "_thumb.png",
                              thumbnail_width, thumbnail_height) &&
             ok;
    // write_scaled_png bound and deleted framebuffers directly, so the cache's framebuffer record
    // no longer matches the device.
    m_state.forget_framebuffer();
    glDeleteRenderbuffers(1, &m_screenshot.colour);
    glDeleteRenderbuffers(1, &m_screenshot.depth);
    m_screenshot = Screenshot_target();

    m_colour_target = saved_colour;
    m_depth_target = saved_depth;
    bind_targets();
    if (!ok)
        LOG_CRITICAL(k_module, "screenshot %s could not be written", name.c_str());
    return ok;
}
