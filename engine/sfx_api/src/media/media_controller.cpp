/*
 * Keeps registries of sounds and streams under generated ids and drives them from the game.
 * update, called every step, restores volumes during a reactivation window, retries the
 * destruction of removed buffers and streams, and advances every sound's fade. The "idle" handler
 * turns due notifications into "media" events. Removal is deferred: a removed buffer or stream
 * stays in a list until its destroy answers true, which happens once the stream's decoding thread
 * has let go.
 */
#include "media/media_controller.h"

#include "audio/audio_context.h"
#include "audio/sound_buffer.h"
#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "media/media_stream.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

const char* const k_module = "Media_controller";

// Destroys a buffer or stream whose destroy answers false while its
// decoding thread still runs; the thread ends within a few milliseconds.
template <typename Media>
void destroy_waiting(Media* media)
{
    // Polls every millisecond, because destroy itself never waits.
    while (!media->destroy())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int Media_controller::m_next_sound_id = 0;
int Media_controller::m_next_stream_id = 0;

Media_controller::Media_controller(Audio_context* context) : m_audio_context(context)
{
    listen(true);
}

Media_controller* Media_controller::create_media_controller(Audio_context* context)
{
    return new Media_controller(context);
}

Media_controller::~Media_controller()
{
    listen(false);
    // Registered sounds join the removed ones, so each buffer is destroyed exactly once, waiting
    // for its thread. Listed streams are not destroyed here.
    for (auto& sound : m_sounds)
        m_removed_sounds.push_back(sound.second);
    m_sounds.clear();
    for (Sound_buffer* buffer : m_removed_sounds)
        destroy_waiting(buffer);
    for (Media_Stream* stream : m_removed_streams)
        destroy_waiting(stream);
    // This keeps the context from pointing at a deleted controller, without touching a pointer
    // that refers to another controller.
    if (m_audio_context && m_audio_context->m_media_controller == this)
        m_audio_context->m_media_controller = nullptr;
}

void Media_controller::listen(bool on)
{
    // Without an initialized hub nothing is registered and m_listening stays false, so the
    // destructor's listen(false) also returns at once.
    if (!Game_hub::is_initialized() || on == m_listening)
        return;
    Game_hub* hub = Game_hub::get_instance();
    Render_context* render_context = hub->get_render_context();
    if (on)
    {
        hub->add_event_listener("idle", this);
        if (render_context)
            render_context->add_event_listener("app_activated", this);
    }
    else
    {
        hub->remove_event_listener("idle", this);
        // The render context goes before the controller at the end.
        if (render_context && render_context->has_event_listener("app_activated", this))
            render_context->remove_event_listener("app_activated", this);
    }
    m_listening = on;
}

Media_Stream* Media_controller::load_media_file(const std::string& file)
{
    Media_Stream* stream = Media_Stream::create_media_stream(m_audio_context);
    stream->load(file);
    return stream;
}

Media_Stream* Media_controller::load_media_file(const std::string&, bool)
{
    return nullptr;
}

std::string Media_controller::load_sound(const std::string& file, Sound_buffer* buffer, bool is_3d)
{
    Media_Stream* media_stream = Media_Stream::create_media_stream(m_audio_context);
    if (!DATA_CHECK(media_stream))
        return "";
    if (media_stream->load_ogg(file))
        media_stream->flush(buffer, is_3d);
    // The stream is only used to decode: it is destroyed whether or not the file loaded, and the
    // answer is empty in every case.
    media_stream->destroy();
    return "";
}

std::string Media_controller::add_sound(Sound_buffer* added)
{
    Sound_buffer* buffer = added;
    if (!DATA_CHECK(buffer))
        return "";
    for (const auto& sound : m_sounds)
        if (sound.second == buffer)
        {
            // Registered twice, it would be destroyed twice.
            LOG_WARN(k_module, "the sound buffer is registered already as %s", sound.first.c_str());
            return sound.first;
        }
    // The counter advances even when the id is refused below.
    const std::string id = "sound_" + std::to_string(m_next_sound_id++);
    // A taken id is refused rather than replacing the buffer already registered under it.
    if (!DATA_CHECK(m_sounds.find(id) == m_sounds.end()))
        return "";
    m_sounds[id] = buffer;
    return id;
}

std::string Media_controller::add_stream(Media_Stream* stream)
{
    // There is no duplicate check, so a stream added twice gets two ids.
    const std::string id = "stream_" + std::to_string(m_next_stream_id++);
    m_streams[id] = stream;
    return id;
}

Sound_buffer* Media_controller::get_sound(const std::string& id)
{
    auto found = m_sounds.find(id);
    return found == m_sounds.end() ? nullptr : found->second;
}

void Media_controller::remove_sound(const std::string& id)
{
    auto found = m_sounds.find(id);
    if (found == m_sounds.end())
        return;
    Sound_buffer* buffer = found->second;
    // The stream stops listening now, while the buffer waits in the removed list for a later
    // update to destroy it. An unknown id is ignored.
    buffer->on_remove_sound();
    m_sounds.erase(found);
    m_removed_sounds.push_back(buffer);
}

void Media_controller::remove_stream(const std::string& id)
{
    m_streams.erase(id);
}

void Media_controller::destroy_stream_later(Media_Stream* stream)
{
    // The stream is unlisted first, so no id refers to a stream that destroy may delete at once. A
    // stream that lets go immediately is not queued.
    forget_stream(stream);
    if (!stream->destroy())
        m_removed_streams.push_back(stream);
}

void Media_controller::forget_stream(Media_Stream* stream)
{
    // Erases every id that maps to the stream, since add_stream may have listed it more than once.
    for (auto entry = m_streams.begin(); entry != m_streams.end();)
        entry = entry->second == stream ? m_streams.erase(entry) : std::next(entry);
}

void Media_controller::restore_volumes()
{
    // Iterates over a copy of the registry, so changes made to it during the loop leave the
    // iteration intact.
    for (const auto& sound : std::map<std::string, Sound_buffer*>(m_sounds))
    {
        Sound_buffer* buffer = sound.second;
        if (DATA_CHECK(buffer))
            buffer->restore_volume();
    }
}

void Media_controller::update(float elapsed)
{
    // The window of 1.0 set on "app_activated" shrinks by each step's time; with steps of 0.016,
    // volumes are restored for about 63 steps.
    if (m_reactivation_time > 0.0f)
    {
        m_reactivation_time -= elapsed;
        restore_volumes();
    }
    // A destroy that answers false keeps the entry for the next update.
    for (auto removed = m_removed_sounds.begin(); removed != m_removed_sounds.end();)
        removed = (*removed)->destroy() ? m_removed_sounds.erase(removed) : std::next(removed);
    for (auto removed = m_removed_streams.begin(); removed != m_removed_streams.end();)
        removed = (*removed)->destroy() ? m_removed_streams.erase(removed) : std::next(removed);
    // A snapshot, so that fade-end handlers may add or remove sounds. A removed buffer is only
    // destroyed at a later update, before that update's snapshot, so these pointers stay valid
    // through this loop.
    std::vector<Sound_buffer*> sounds;
    sounds.reserve(m_sounds.size());
    for (const auto& sound : m_sounds)
        sounds.push_back(sound.second);
    for (Sound_buffer* buffer : sounds)
        buffer->update(elapsed);
}

void Media_controller::handle_event(Event& event)
{
    const std::string& type = event.get_type();
    if (type == "app_activated")
    {
        m_reactivation_time = 1.0f;
        restore_volumes();
    }
    else if (type == "idle")
    {
        std::vector<Sound_buffer*> sounds;
        sounds.reserve(m_sounds.size());
        for (const auto& sound : m_sounds)
            sounds.push_back(sound.second);
        for (Sound_buffer* buffer : sounds)
            if (buffer->can_fire_event())
                buffer->fire_event();
    }
}

int Media_controller::percent_to_volume(float percent, int min, int max)
{
    // Example: 50 percent gives log10(0.5) x 3333.3333, about -1003.4, truncated to -1003. 200
    // percent gives about 1003, clamped to max. Below 0.1 percent the logarithm is skipped and min
    // is answered.
    const double fraction = percent * 0.01;
    if (fraction < 0.001)
        return min;
    int volume = static_cast<int>(std::log10(fraction) * 3333.3333);
    if (volume < min)
        volume = min;
    if (volume > max)
        volume = max;
    return volume;
}

float Media_controller::volume_2_percent(int volume)
{
    // Example: -3333 gives 10 ^ -0.9999, about 10 percent, and 0 gives 100.
    return static_cast<float>(std::pow(10.0, volume * 0.01 * 0.03) * 100.0);
}
