/*
 * Common behaviour of sound buffers, built on the device hooks that subclasses provide. Stored
 * volumes reach the voice through get_device_volume and set_device_volume, and a fade moves the
 * stored volume a step per update and then ends with an event. A one-shot notification compares
 * successive play cursors so that it can stop the buffer at an armed byte position. The
 * notification is armed and checked on the decoding thread, while fire_event, called on the main
 * thread, only clears the due flag.
 */
#include "audio/sound_buffer.h"

#include "audio/audio_context.h"
#include "core/assertion.h"
#include "events/media_events.h"
#include "media/media_stream.h"

#include <cmath>

Sound_buffer* Sound_buffer::create_sound_buffer(Audio_context* context)
{
    if (!DATA_CHECK(context))
        return nullptr;
    return context->create_sound_buffer();
}

Sound_buffer::~Sound_buffer() = default;

bool Sound_buffer::lock()
{
    return DATA_CHECK(false);
}

bool Sound_buffer::unlock()
{
    return DATA_CHECK(false);
}

void Sound_buffer::write_device_volume(int volume)
{
    // The device gets a different value first: a current -10000 is nudged to -9999, any other
    // value to one below it, and only then is the wanted volume written.
    const int current = get_device_volume();
    set_device_volume(current == k_min_volume ? k_min_volume + 1 : current - 1);
    set_device_volume(volume);
}

void Sound_buffer::set_volume(int volume)
{
    if (has_voice())
        write_device_volume(volume);
    m_volume = volume;
}

int Sound_buffer::get_volume()
{
    return m_volume;
}

void Sound_buffer::restore_volume()
{
    set_volume(m_volume);
}

void Sound_buffer::mute_volume()
{
    if (has_voice())
        write_device_volume(get_min_volume());
}

void Sound_buffer::arm_position_notify(int position)
{
    int play = 0, write = 0;
    get_current_play_position(play, write);
    // Both cursors start at the current play position, so a later cursor smaller than the last one
    // means the play wrapped round the buffer's end.
    m_last_cursor = m_armed_cursor = play;
    m_notify_position = position;
    m_wrapped = false;
}

bool Sound_buffer::check_position_notify()
{
    if (m_notify_position == -1)
        return false;
    int play = 0, write = 0;
    get_current_play_position(play, write);
    if (!m_wrapped && play < m_last_cursor)
        m_wrapped = true;
    // Example: armed at 100 with the notification at 500, a cursor of 600 fires. Armed at 800,
    // already past the position, only a wrap fires.
    if (m_wrapped || (m_armed_cursor < m_notify_position && play > m_notify_position))
    {
        stop();
        m_notification_due = true;
        m_notify_position = -1;
        return true;
    }
    m_last_cursor = play;
    return false;
}

void Sound_buffer::fire_event()
{
    Media_events event(this);
    dispatch_event(event);
    m_notification_due = false;
}

bool Sound_buffer::can_fire_event()
{
    return m_notification_due;
}

bool Sound_buffer::is_pause()
{
    return m_paused;
}

int Sound_buffer::fade(int target_volume, float duration)
{
    m_fading = true;
    const int start = get_volume();
    m_fade_start = start;
    m_fade_target = target_volume;
    m_fade_duration = duration;
    m_fade_up = start < target_volume;
    // A duration of 0 or less would divide by zero: such a fade ends at the
    // next update instead.
    m_fade_at_once = !(duration > 0.0f);
    // Volume units per unit of elapsed time: a fade from -10000 to 0 over 2 gives 5000.
    m_fade_rate = m_fade_at_once ? 0.0f : std::fabs((target_volume - start) / duration);
    m_fade_carry = 0.0;
    return start;
}

int Sound_buffer::get_min_volume()
{
    return k_min_volume;
}

int Sound_buffer::get_max_volume()
{
    return k_max_volume;
}

void Sound_buffer::update(float elapsed)
{
    if (m_fading)
        update_fade(elapsed);
}

void Sound_buffer::on_remove_sound()
{
    if (m_media_stream)
        m_media_stream->remove_listeners();
}

bool Sound_buffer::is_fading()
{
    return m_fading;
}

void Sound_buffer::end_fade(int& volume)
{
    m_fading = false;
    Event event("on_sfx_volume_fade_end", this);
    dispatch_event(event);
    volume = m_fade_target;
}

void Sound_buffer::update_fade(float elapsed)
{
    if (!m_fading)
        return;
    int volume = get_volume();
    if (m_fade_at_once)
        end_fade(volume);
    else
    {
        // The millionth absorbs rounding, so that parts adding up to a whole
        // unit make one.
        const double exact = double(m_fade_rate) * elapsed + m_fade_carry;
        // With a rate of 30 and steps of 0.016, the first two updates carry 0.48 and 0.96, and the
        // third moves one unit and carries 0.44.
        const int step = static_cast<int>(exact + 1e-6);
        m_fade_carry = exact - step;
        if (m_fade_up)
        {
            volume += step;
            // end_fade sets the volume to the target, so a step that overshoots lands exactly on
            // it; the end event is dispatched before that final volume is stored.
            if (volume >= m_fade_target)
                end_fade(volume);
        }
        else
        {
            volume -= step;
            if (volume <= m_fade_target)
                end_fade(volume);
        }
    }
    set_volume(volume);
}
