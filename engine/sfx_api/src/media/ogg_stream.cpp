/*
 * Plays Ogg media through an Ogg_player in two ways: as a sound player (load_ogg decodes every
 * sample, flush copies them into a sound buffer) or as a stream player. For a stream, load starts
 * a worker thread that runs step without video every 50 ms to feed the streaming sound buffer. The
 * main thread's "idle" events step with video, put pictures on the texture and deliver due
 * annotations as events. The recursive m_guard protects all shared state, and end_thread must stop
 * the worker before the object is deleted.
 */
#include "media/ogg_stream.h"

#include "audio/audio_context.h"
#include "audio/sound_buffer.h"
#include "core/assertion.h"
#include "crash/crash_handler.h"
#include "device/texture.h"
#include "events/media_events.h"
#include "hub/game_hub.h"
#include "media/media_controller.h"
#include "media/ogg_player.h"
#include "media/picture_conversion.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

const char* const k_module = "media";
// Normal pause between worker steps; while an end-position notify is armed the worker polls every
// 1 ms instead, so the end of the sound is noticed promptly.
constexpr auto k_step_period = std::chrono::milliseconds(50);
constexpr auto k_end_poll_period = std::chrono::milliseconds(1);

} // namespace

// The stream is freed only through destroy or destroy_now, which both end with delete this.
Media_Stream* Media_Stream::create_media_stream(Audio_context* context)
{
    return new Ogg_stream(context);
}

// m_listening records the "idle" registration so remove_listeners unregisters at most once.
Ogg_stream::Ogg_stream(Audio_context* context) : m_context(context)
{
    if (m_context)
        m_context->add_stream(this);
    if (Game_hub::is_initialized())
    {
        Game_hub::get_instance()->add_event_listener("idle", this);
        m_listening = true;
    }
}

// The worker is joined first so it stops touching members before they are torn down; the sound
// buffer is detached only if it still points at this stream.
Ogg_stream::~Ogg_stream()
{
    end_thread();
    remove_listeners();
    if (m_sound_buffer && m_sound_buffer->get_media_stream() == this)
        m_sound_buffer->set_media_stream(nullptr);
    if (m_context)
    {
        m_context->remove_stream(this);
        if (m_context->m_media_controller)
            m_context->m_media_controller->forget_stream(this);
    }
}

bool Ogg_stream::connect(Sound_buffer* buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    Sound_buffer* sound_buffer = buffer;
    if (!DATA_CHECK(sound_buffer))
        return false;
    m_sound_buffer = sound_buffer;
    sound_buffer->set_media_stream(this);
    return true;
}

bool Ogg_stream::connect(Texture* connected)
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    Texture* texture = connected;
    if (!DATA_CHECK(texture))
        return false;
    if (texture->get_format() != TF_X8R8G8B8 && texture->get_format() != TF_A8R8G8B8)
    {
        REFUSE(k_module, "pictures go to 32-bit textures only");
        return false;
    }
    m_texture = texture;
    // A player loaded earlier starts decoding pictures again now that they have somewhere to go.
    if (m_stream_player)
        m_stream_player->set_video_wanted(true);
    return true;
}

// The worker thread is started only once, and never after closing began. If opening or starting
// fails, the previous player stays in place. The ring holds a quarter second of 16-bit samples:
// 44100 Hz stereo gives 44100*2*2/4 = 44100 bytes. m_load_state 1 means playback begins on the
// next "idle" event.
bool Ogg_stream::load(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    if (!m_thread.joinable() && !m_closing)
        m_thread = std::thread(&Ogg_stream::run, this);
    auto player = std::make_unique<Ogg_player>();
    int result = player->open(file);
    if (!DATA_CHECK(result==0))
        return false;
    result = player->start();
    if (!DATA_CHECK(result==0))
        return false;
    Sound_buffer* output = nullptr;
    if (player->has_audio() && m_sound_buffer)
    {
        const int rate = player->get_sample_rate();
        const int channels = player->get_channels();
        if (m_sound_buffer->create_stream_buffer(rate, rate * channels * 2 / 4, channels) &&
            m_sound_buffer->has_voice())
            output = m_sound_buffer;
    }
    player->set_audio_output(output);
    player->set_video_wanted(m_texture != nullptr);
    m_annotation_serials.clear();
    m_annotation_names.clear();
    for (const Ogg_player::Annotation_track& track : player->get_annotation_tracks())
    {
        m_annotation_serials.push_back(track.serial);
        m_annotation_names.push_back(track.name);
    }
    m_stream_player = std::move(player);
    m_load_state = 1;
    m_playing = false;
    m_end_armed = false;
    return true;
}

// Samples are cleared first, so a failed load leaves none behind; rate and channels change only on
// success.
bool Ogg_stream::load_ogg(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    m_sound_samples.clear();
    auto player = std::make_unique<Ogg_player>();
    const int result = player->open(file);
    if (!DATA_CHECK(result==0))
        return false;
    if (!player->decode_all(m_sound_samples))
        return false;
    m_sound_rate = player->get_sample_rate();
    m_sound_channels = player->get_channels();
    return true;
}

// Sizes the buffer to hold every decoded sample, then copies across the two lock regions: 1000
// bytes into regions of 600 and 500 gives 600 then 400.
bool Ogg_stream::flush(Sound_buffer* buffer, bool is_3d)
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    Sound_buffer* sound_buffer = buffer;
    if (!DATA_CHECK(sound_buffer))
        return false;
    const size_t bytes = m_sound_samples.size() * sizeof(int16_t);
    if (!sound_buffer->create_buffer(m_sound_rate, static_cast<int>(bytes), m_sound_channels, is_3d))
        return false;
    Sound_write_lock region;
    if (!sound_buffer->lock_write(region))
        return true;
    const uint8_t* samples = reinterpret_cast<const uint8_t*>(m_sound_samples.data());
    const size_t first = std::min(bytes, region.size1);
    const size_t second = std::min(bytes - first, region.size2);
    std::memcpy(region.data1, samples, first);
    if (second)
        std::memcpy(region.data2, samples + first, second);
    sound_buffer->unlock_write(region, first + second);
    return true;
}

void Ogg_stream::stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    m_playing = false;
}

bool Ogg_stream::is_playing()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    return m_playing;
}

int64_t Ogg_stream::get_time_us()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    return m_stream_player ? m_stream_player->get_time_us() : 0;
}

void Ogg_stream::remove_listeners()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    if (!m_listening)
        return;
    m_listening = false;
    if (Game_hub::is_initialized())
        Game_hub::get_instance()->remove_event_listener("idle", this);
}

// Returns false and keeps the object alive while events are being dispatched or the worker has not
// finished; it sets m_closing and wakes the worker so it ends. On true the object is gone and the
// pointer must not be used.
bool Ogg_stream::destroy()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_guard);
        remove_listeners();
        if (m_dispatching > 0 || (m_thread.joinable() && !m_finished))
        {
            m_closing = true;
            m_wake.notify_all();
            return false;
        }
    }
    end_thread();
    delete this;
    return true;
}

// Joins the worker unconditionally, so calling it from the worker thread itself would make join
// fail.
void Ogg_stream::destroy_now()
{
    end_thread();
    delete this;
}

void Ogg_stream::end_thread()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_guard);
        m_closing = true;
        m_wake.notify_all();
    }
    // Joining happens after the lock is released: run must take m_guard back to leave its wait, so
    // joining while holding it would deadlock.
    if (m_thread.joinable())
        m_thread.join();
}

void Ogg_stream::disconnect_texture()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    m_texture = nullptr;
    if (m_stream_player)
        m_stream_player->set_video_wanted(false);
}

void Ogg_stream::disconnect_buffer()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    m_sound_buffer = nullptr;
    // Clearing m_end_armed stops the worker from polling a buffer the stream no longer holds.
    m_end_armed = false;
    if (m_stream_player)
        m_stream_player->set_audio_output(nullptr);
}

// The worker holds m_guard except while waiting. After a drained step it arms one notify at the
// ring position where the audio ends, and stops playing once that position has played.
void Ogg_stream::run()
{
    // A stack overflow here is reported like one on the main thread.
    Crash_thread_guard crash_guard;
    std::unique_lock<std::recursive_mutex> lock(m_guard);
    while (!m_closing)
    {
        if (!m_paused && m_playing && m_stream_player)
        {
            // Pictures are the "idle" handler's: a picture this step made
            // ready would never reach the texture.
            const Ogg_player::Step_result result = m_stream_player->step(false);
            if (result == Ogg_player::STEP_DRAINED && !m_end_armed && m_sound_buffer)
            {
                m_sound_buffer->arm_position_notify(m_stream_player->get_end_position());
                m_end_armed = true;
            }
            if (m_sound_buffer && m_end_armed && m_sound_buffer->check_position_notify())
            {
                m_end_armed = false;
                m_playing = false;
            }
        }
        // The predicate lets end_thread's notify_all end the wait at once instead of after the
        // full period.
        m_wake.wait_for(lock, m_end_armed ? k_end_poll_period : k_step_period, [this] { return m_closing; });
    }
    // Tells destroy that the worker has left its loop and can be joined without blocking.
    m_finished = true;
}

// Runs under m_guard with both player and texture set. Clips the picture to the texture: a 640x360
// picture on a 512x512 texture converts 512x360 pixels into a locked rectangle of that size.
void Ogg_stream::show_picture()
{
    Picture_plane planes[3];
    int x = 0, y = 0, width = 0, height = 0;
    if (!m_stream_player->get_picture(planes, x, y, width, height))
        return;
    const int columns = std::min(width, m_texture->get_width());
    const int rows = std::min(height, m_texture->get_height());
    if (columns <= 0 || rows <= 0)
        return;
    const Lock_pointer lock = m_texture->lock_rect(0, 0, columns, rows);
    if (!lock.data)
        return;
    convert_picture(planes, x, y, columns, rows, static_cast<uint8_t*>(lock.data), lock.scanline_width);
    m_texture->unlock();
}

// The first idle after load starts playback. Only with a texture does it step with video and
// notice STEP_ENDED; otherwise the worker's position notify ends playback. Events are built under
// the lock but dispatched outside it, and m_dispatching makes destroy defer deletion if a listener
// calls it during dispatch.
void Ogg_stream::handle_event(Event& event)
{
    if (event.get_type() != "idle")
    {
        DATA_CHECK(false);
        return;
    }
    std::vector<std::unique_ptr<Event>> events;
    {
        std::lock_guard<std::recursive_mutex> lock(m_guard);
        if (m_closing || m_finished)
            return;
        if (m_load_state == 1)
        {
            m_playing = true;
            m_load_state = 2;
        }
        if (!m_playing || !m_stream_player)
            return;
        if (m_texture)
        {
            const Ogg_player::Step_result result = m_stream_player->step(true);
            if (result == Ogg_player::STEP_FRAME_READY)
                show_picture();
            else if (result == Ogg_player::STEP_ENDED)
            {
                m_playing = false;
                events.push_back(std::make_unique<Media_events>(this));
            }
        }
        // Annotations fall due by the player's time in whole milliseconds, so they follow the
        // audio clock when there is one.
        const int64_t time_ms = m_stream_player->get_time_us() / 1000;
        for (size_t track = 0; track < m_annotation_serials.size(); ++track)
        {
            std::string data;
            if (m_stream_player->take_due_annotation(m_annotation_serials[track], time_ms, data))
                events.push_back(std::make_unique<Annotation_event>(this, m_annotation_names[track], data));
        }
        if (events.empty())
            return;
        ++m_dispatching;
    }
    for (const auto& pending : events)
        dispatch_event(*pending);
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    --m_dispatching;
}
