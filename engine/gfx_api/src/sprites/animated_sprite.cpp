/*
 * Plays a sprite animation. read_manifest takes the frame count, frame time, loop mode, frame
 * range and start frame from the .asprite resource, and create_frames makes one plain sprite per
 * frame. Rendering, depth and hit tests go to the sprite of the current frame. After
 * commit_texture_data the sprite listens to the hub's update events and turns elapsed time into
 * frame steps. next_frame then wraps, reverses or holds at the ends according to the flags that
 * play, play_backward, pause and stop set.
 */
#include "sprites/animated_sprite.h"

#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "core/string_utils.h"
#include "hub/game_hub.h"
#include "time/update_group.h"

Animated_sprite::Animated_sprite(const std::string& resource_name, const std::string& id, bool defer_commit)
    : Sprite(resource_name, id, defer_commit)
{
    if (!DATA_CHECK(m_resource_name_extension==".asprite") || !read_manifest())
    {
        invalidate();
        return;
    }
    create_frames(defer_commit);
    // Stays false until commit_texture_data registers with the hub; the destructor removes the
    // listener only when this is set.
    m_listening = false;
}

Animated_sprite::~Animated_sprite()
{
    if (m_listening && Game_hub::is_initialized())
        Game_hub::get_instance()->remove_event_listener("update", this);
}

bool Animated_sprite::check_frame(int frame) const
{
    return DATA_CHECK(0 <= frame && frame < m_frames);
}

bool Animated_sprite::read_manifest()
{
    // The play state is reset before the file is read, so a failed read still leaves it at its
    // defaults.
    m_current_frame = 0;
    m_first_frame = 0;
    m_last_frame = 0;
    m_playing_backward = false;
    m_playing = true;
    m_paused = false;
    m_enabled = true;
    Config_file manifesto;
    if (!manifesto.read_resource(m_resource_name + m_resource_name_extension))
        return false;
    if (!DATA_CHECK(manifesto.has_value("sprite.type")))
        return false;
    if (manifesto.get_value("sprite.type") != "ANIMATION")
    {
        m_type = UNKNOWN;
        return DATA_CHECK(false);
    }
    m_type = ANIMATION;
    m_tiles = 1;
    m_time_accumulator = 0.0f;
    m_loop = false;
    m_pingpong = false;
    if (!DATA_CHECK(manifesto.has_value("animation.frames")) ||
        !DATA_CHECK(manifesto.has_value("animation.frame_time")))
        return false;
    m_frames = manifesto.get_value_int("animation.frames");
    m_frame_time = manifesto.get_value_float("animation.frame_time");
    if (!DATA_CHECK(m_frame_time > 0))
        return false;
    if (m_frames <= 0)
    {
        REFUSE("sprite", "animated sprite \"%s\" has no frames", m_id.c_str());
        return false;
    }
    m_last_frame = m_frames - 1;
    if (manifesto.has_value("animation.loop"))
    {
        // The value "pingpong" turns on both looping and reversing; any other value is read as a
        // boolean for plain looping.
        const bool pingpong = manifesto.get_value("animation.loop") == "pingpong";
        m_loop = pingpong || manifesto.get_value_bool("animation.loop");
        m_pingpong = pingpong;
    }
    // Each optional key must name a frame below the count, or the manifest is refused. last_frame
    // was set to the final frame above, so its key can override it.
    const struct
    {
        const char* key;
        int* field;
    } frames[] = {{"animation.first_frame", &m_first_frame},
                  {"animation.last_frame", &m_last_frame},
                  {"animation.start_frame", &m_current_frame}};
    for (const auto& frame : frames)
        if (manifesto.has_value(frame.key))
        {
            const int value = manifesto.get_value_int(frame.key);
            if (!check_frame(value))
                return false;
            *frame.field = value;
        }
    if (manifesto.has_value("animation.playing"))
        m_playing = manifesto.get_value_bool("animation.playing");
    if (manifesto.has_value("sprite.enabled"))
        m_enabled = manifesto.get_value_bool("sprite.enabled");
    return true;
}

void Animated_sprite::create_frames(bool defer)
{
    m_frame_sprites.clear();
    for (int i = 0; i < m_frames; ++i)
    {
        // Example: resource "door" with frame 7 gives "door_0007.sprite", which serves as both
        // resource name and id.
        const std::string name = str_format("%s_%04d.sprite", m_resource_name.c_str(), i);
        m_frame_sprites.push_back(std::make_unique<Sprite>(name, name, defer));
    }
    ++m_picture_version;
}

const Sprite* Animated_sprite::get_frame_sprite(int frame) const
{
    return frame >= 0 && frame < static_cast<int>(m_frame_sprites.size()) ? m_frame_sprites[frame].get() : nullptr;
}

Sprite* Animated_sprite::shown() const
{
    // There is no frame when the sprite is disabled or when the frame list does not cover the
    // current frame, as after a failed reset cleared it.
    if (!m_enabled || m_current_frame < 0 || m_current_frame >= static_cast<int>(m_frame_sprites.size()))
        return nullptr;
    return m_frame_sprites[m_current_frame].get();
}

int Animated_sprite::render(int x, int y, int clip_width, int clip_height, bool fit)
{
    Sprite* frame = shown();
    return frame ? frame->render(x, y, clip_width, clip_height, fit) : 0;
}

int Animated_sprite::render_z_buffer(int x, int y, int clip_width, int clip_height, bool fit)
{
    Sprite* frame = shown();
    return frame ? frame->render_z_buffer(x, y, clip_width, clip_height, fit) : 0;
}

float Animated_sprite::get_z_value(int x, int y)
{
    Sprite* frame = shown();
    return frame ? frame->get_z_value(x, y) : 0.0f;
}

bool Animated_sprite::contains(int x, int y)
{
    Sprite* frame = shown();
    return frame && frame->contains(x, y);
}

bool Animated_sprite::has_z() const
{
    Sprite* frame = shown();
    return frame && frame->has_z();
}

void Animated_sprite::set_position(int, int)
{
    // An animation's position cannot be set; every call is logged and ignored.
    DATA_CHECK(false);
}

unsigned Animated_sprite::get_picture_version() const
{
    const Sprite* frame = get_frame_sprite(m_current_frame);
    // Example: version 2 and frame 3, whose own version is 5, give 131072 + 768 + 5 = 131845. A
    // change of frame list, frame or frame picture changes the result.
    return m_picture_version * 65536u + static_cast<unsigned>(m_current_frame) * 256u +
           (frame ? frame->get_picture_version() : 0u);
}

bool Animated_sprite::reset(bool reload)
{
    if (!DATA_CHECK(m_resource_name_extension==".asprite"))
        return false;
    if (!read_manifest())
    {
        invalidate();
        m_frame_sprites.clear();
        return false;
    }
    // The manifest has been read again, so the sprite counts as valid even if an earlier load
    // invalidated it.
    m_valid = true;
    // Frames kept for another count would leave frame numbers without a
    // frame: they are made again.
    if (reload || m_frame_sprites.size() != static_cast<size_t>(m_frames))
    {
        create_frames(false);
        commit_texture_data();
    }
    return true;
}

void Animated_sprite::commit_texture_data()
{
    for (const auto& frame : m_frame_sprites)
        if (frame->is_valid())
            frame->commit_texture_data();
    if (m_listening)
        return;
    // Registers only once. Without a hub it stays unregistered and tries again on the next commit.
    if (Game_hub* hub = Game_hub::get_instance())
    {
        hub->add_event_listener("update", this);
        m_listening = true;
    }
}

void Animated_sprite::handle_event(Event& event)
{
    if (!m_enabled)
        return;
    if (event.get_type() != "update")
    {
        DATA_CHECK(false);
        return;
    }
    if (!m_playing && !m_playing_backward)
        return;
    m_time_accumulator += static_cast<Update_event&>(event).get_elapsed_time();
    // Example: a frame time of 0.1 with 0.25 elapsed steps two frames and keeps 0.05 for the next
    // update.
    while (m_time_accumulator >= m_frame_time)
    {
        m_time_accumulator -= m_frame_time;
        next_frame();
    }
}

void Animated_sprite::next_frame()
{
    if (m_playing)
    {
        // Trace with first 2, last 5 and ping-pong: 4, 5, then the step past 5 stays on 5 and
        // reverses, giving 4, 3, 2. The step below 2 then stays on 2 and turns forward. Without
        // looping, the frame holds on the last one while m_playing stays set.
        if (++m_current_frame > m_last_frame)
        {
            m_current_frame = m_last_frame;
            if (m_loop && m_pingpong)
            {
                m_playing = false;
                m_playing_backward = true;
            }
            else if (m_loop)
                m_current_frame = m_first_frame;
        }
    }
    else if (m_playing_backward)
    {
        if (--m_current_frame < m_first_frame)
        {
            m_current_frame = m_first_frame;
            if (m_loop && m_pingpong)
            {
                m_playing = true;
                m_playing_backward = false;
            }
            else if (m_loop)
                m_current_frame = m_last_frame;
        }
    }
}

void Animated_sprite::play()
{
    // Resuming after pause keeps the current frame; otherwise playback restarts from the first
    // frame.
    if (!m_paused)
        m_current_frame = m_first_frame;
    m_paused = false;
    m_playing = true;
    m_playing_backward = false;
    m_time_accumulator = 0.0f;
}

void Animated_sprite::play_backward()
{
    if (!m_paused)
        m_current_frame = m_last_frame;
    m_paused = false;
    m_playing_backward = true;
    m_playing = false;
    m_time_accumulator = 0.0f;
}

void Animated_sprite::pause()
{
    m_paused = true;
    m_playing = false;
    m_playing_backward = false;
}

void Animated_sprite::stop()
{
    m_paused = false;
    m_playing = false;
    m_playing_backward = false;
    // Unlike pause, stop rewinds to the first frame, so the next play also starts there.
    m_current_frame = m_first_frame;
}

void Animated_sprite::set_pingpong(bool pingpong)
{
    // Looping follows the same flag, so switching ping-pong off also stops plain looping.
    m_loop = pingpong;
    m_pingpong = pingpong;
}

bool Animated_sprite::set_first_frame(int frame)
{
    if (!check_frame(frame))
        return false;
    m_first_frame = frame;
    return true;
}

bool Animated_sprite::set_last_frame(int frame)
{
    if (!check_frame(frame))
        return false;
    m_last_frame = frame;
    return true;
}

bool Animated_sprite::set_current_frame(int frame)
{
    if (!check_frame(frame))
        return false;
    m_current_frame = frame;
    return true;
}

Animated_sprite* cast_to_animated_sprite(Sprite* sprite)
{
    // The type check runs first, so a sprite of another type answers null without the dynamic
    // cast.
    return sprite && sprite->get_type() == Sprite_types::ANIMATION ? dynamic_cast<Animated_sprite*>(sprite) : nullptr;
}
