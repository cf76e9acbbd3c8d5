/*
 * A sprite whose one tile is a texture fed by a media stream, instead of pictures read from files.
 * The constructor passes the name to Sprite and then overrides the kind and depth. If the hub
 * exists and the sprite is still valid, it makes one fixed-size texture and connects a stream to
 * it. Frame numbers live in the sprite: the setters check them against m_frames, and next_frame
 * advances them while playing. Drawing ignores the caller's geometry, and the sprite never writes
 * depth.
 */
#include "sprites/video_sprite.h"

#include "core/assertion.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "media/media_controller.h"
#include "media/media_stream.h"
#include "render/adventure_render.h"

Video_sprite::Video_sprite(const std::string& resource_name, const std::string& id)
    : Sprite(resource_name, id, false)
{
    // The kind UNKNOWN and a depth of 1 (the far end) replace whatever the base constructor set.
    m_type = UNKNOWN;
    m_id = id;
    m_enabled = true;
    m_z_value = 1.0f;
    Game_hub* hub = Game_hub::get_instance();
    if (!hub || !m_valid)
    {
        m_valid = false;
        return;
    }
    // The texture is pushed even if creation returned null, so tile 0 exists and is tested before
    // the stream is connected.
    m_texture_tiles.emplace_back(
        hub->get_render_context()->create_texture(k_texture_size, k_texture_size, TF_X8R8G8B8, 0));
    Media_controller* controller = hub->get_media_controller();
    m_stream = Media_Stream::create_media_stream(controller ? controller->get_audio_context() : nullptr);
    // A stream that fails to load marks the sprite invalid, but the texture is still connected.
    if (!m_stream->load(resource_name))
        m_valid = false;
    if (m_texture_tiles[0])
        m_stream->connect(m_texture_tiles[0].get());
}

Video_sprite::~Video_sprite()
{
    // A sprite whose constructor returned early never made a stream, so there is nothing to
    // detach.
    if (!m_stream)
        return;
    // The texture goes with the sprite; the stream, whose thread may still
    // run, goes when it can.
    m_stream->disconnect_texture();
    Media_controller* controller =
        Game_hub::is_initialized() ? Game_hub::get_instance()->get_media_controller() : nullptr;
    // When the hub is gone or has no media controller, the stream is destroyed at once.
    if (controller)
        controller->destroy_stream_later(m_stream);
    else
        m_stream->destroy_now();
}

int Video_sprite::render(int, int, int, int, bool)
{
    // A disabled video draws nothing; an enabled one reports one tile even when no video texture
    // is available.
    if (!m_enabled)
        return 0;
    Adventure_render* renderer = Adventure_render::get_instance();
    if (!renderer)
        return 0;
    if (Texture* texture = get_video_texture())
        renderer->render_solid(texture, 0, 0, 2048, 2048, 0.0f, 0.0f, 0.625f, 0.46875f);
    return 1;
}

int Video_sprite::render_z_buffer(int, int, int, int, bool)
{
    // A video writes no depth, so it never counts as drawn into the depth image.
    return 0;
}

bool Video_sprite::check_frame(int frame) const
{
    // Frame numbers must lie in 0..m_frames-1; with m_frames at 0, every frame is refused.
    return DATA_CHECK(0 <= frame && frame < m_frames);
}

void Video_sprite::next_frame()
{
    if (!m_playing)
        return;
    // Past the last frame, a looping video returns to the first and a non-looping one holds the
    // last. For example, with first 2 and last 5, frame 5 advances to 2 when looping and stays at
    // 5 otherwise.
    if (++m_current_frame > m_last_frame)
        m_current_frame = m_loop ? m_first_frame : m_last_frame;
}

bool Video_sprite::set_first_frame(int frame)
{
    if (!check_frame(frame))
        return false;
    // The first and last frames are set separately and are not checked against each other.
    m_first_frame = frame;
    return true;
}

bool Video_sprite::set_last_frame(int frame)
{
    if (!check_frame(frame))
        return false;
    m_last_frame = frame;
    return true;
}

bool Video_sprite::set_current_frame(int frame)
{
    if (!check_frame(frame))
        return false;
    m_current_frame = frame;
    return true;
}
