#pragma once

#include "events/event.h"
#include "math/math_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Audio_context;
class Media_Stream;

// The part of a sound buffer free for writing, from its write position: two
// regions when it wraps round the end of a ring.
struct Sound_write_lock
{
    uint8_t* data1 = nullptr;
    size_t size1 = 0;
    uint8_t* data2 = nullptr;
    size_t size2 = 0;
};

// One playing voice: 16-bit PCM with a volume, pause and resume, a volume
// fade that ends with an event, optional 3D placement, and a one-shot
// play-position notification with which streams stop at the end of their
// data. A buffer is made empty and gets its samples from a media stream
// (`create_buffer` and a write, or a streaming ring) or by duplicating
// another buffer. Until then, and when the context has no sound, the device
// operations do nothing.
//
// Volumes are attenuations in hundredths of a decibel: -10000 is silence, 0
// full level. Positions are byte offsets in the buffer's data.
//
// Dispatches "media" (fire_event: the play reached the armed position) and
// "on_sfx_volume_fade_end". Main thread, except that a stream's decoding
// thread writes samples, arms the notification and checks it (holding the
// stream's guard); the notification-due flag is the one thing both read.
class Sound_buffer : public Event_target
{
public:
    static constexpr int k_min_volume = -10000;
    static constexpr int k_max_volume = 0;

    // The same as the context's create_sound_buffer.
    static Sound_buffer* create_sound_buffer(Audio_context* context);

    ~Sound_buffer() override;

    Sound_buffer(const Sound_buffer&) = delete;
    Sound_buffer& operator=(const Sound_buffer&) = delete;

    // Not supported by this engine's buffers: refused ("false").
    virtual bool lock();
    virtual bool unlock();
    // Applies the stored volume again and plays from the current position.
    virtual void play(bool loop = false) = 0;
    virtual bool is_playing() = 0;
    // Stops the buffer, keeping its position; also the attached stream.
    virtual void stop() = 0;
    // Moves the play position to 0; the argument has no effect.
    virtual void set_current_play_position(int position) = 0;
    virtual void get_current_play_position(int& play_cursor, int& write_cursor) = 0;
    // 3D buffers only: the position in the world.
    virtual void set_position(const Vector3& position) = 0;
    // This buffer plays the other's samples with its own voice (they are
    // shared); refused for a buffer without samples.
    virtual bool duplicate(Sound_buffer* other) = 0;
    virtual void set_min_distance(float distance) = 0;
    virtual void set_max_distance(float distance) = 0;
    // With a notification armed: whether the play has reached the armed
    // position (or passed the buffer's end since arming); then the buffer
    // stops, the notification becomes due and is disarmed.
    virtual bool check_position_notify();
    // Stores the volume and applies it (stored even without sound).
    virtual void set_volume(int volume);
    virtual int get_volume();
    virtual void restore_volume();
    // Silences the device voice, keeping the stored volume.
    virtual void mute_volume();
    // Dispatches "media" and clears the notification-due flag.
    virtual void fire_event();
    virtual bool can_fire_event();
    // Destroys the attached stream (false, nothing changed, while its thread
    // still runs), the device objects and this object. After true the
    // caller must not touch the buffer again.
    virtual bool destroy() = 0;
    virtual bool is_pause();
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Starts a fade from the current volume; returns that volume. A duration
    // of 0 or less ends the fade at the next update.
    virtual int fade(int target_volume, float duration);
    virtual int get_min_volume();
    virtual int get_max_volume();
    // Advances a running fade.
    virtual void update(float elapsed);
    // The controller no longer lists this buffer: its stream stops listening.
    virtual void on_remove_sound();
    virtual bool is_fading();
    virtual void update_fade(float elapsed);

    // The stream that feeds this buffer (connect); not owned until the
    // buffer's destroy takes it down.
    void set_media_stream(Media_Stream* stream) { m_media_stream = stream; }
    Media_Stream* get_media_stream() const { return m_media_stream; }

    // Engine only. A static buffer of `buffer_size` bytes of 16-bit samples,
    // silent until written. Refused for a size, rate or channel count of 0
    // and for more than 2 channels.
    virtual bool create_buffer(int sample_rate, int buffer_size, int channels, bool is_3d) = 0;
    // A streaming ring of about `ring_size` bytes (whole sample frames in
    // four equal parts), played looping as it is written; not 3D.
    virtual bool create_stream_buffer(int sample_rate, int ring_size, int channels) = 0;
    // Bytes of data (a ring: its size); 0 before the buffer is made.
    virtual int get_buffer_size() = 0;
    // The free part from the write position: a static buffer's whole data,
    // a ring's parts already played. False without data or device.
    virtual bool lock_write(Sound_write_lock& lock) = 0;
    // Hands `written` bytes from the write position to the device.
    virtual void unlock_write(const Sound_write_lock& lock, size_t written) = 0;
    // A ring's bytes played since it was made (the parts taken back plus
    // the source's place in the queued ones); a static buffer's play cursor.
    virtual int64_t get_bytes_played() = 0;
    // Arms the play-position notification at byte `position`.
    void arm_position_notify(int position);
    int get_channels() const { return m_channels; }
    int get_sample_rate() const { return m_sample_rate; }
    // Whether the device voice exists (sound available and samples made).
    virtual bool has_voice() const = 0;

protected:
    Sound_buffer() = default;

    virtual int get_device_volume() = 0;
    virtual void set_device_volume(int volume) = 0;
    // Writes the volume with the nudge that makes every device apply it.
    void write_device_volume(int volume);

    Media_Stream* m_media_stream = nullptr;
    bool m_paused = false;
    // A stream's thread starts its ring playing: the loop flag and the
    // volume play() applies are read there too.
    std::atomic<bool> m_looping{false};
    int m_channels = 0;
    int m_sample_rate = 0;
    std::atomic<int> m_volume{0};

private:
    void end_fade(int& volume);

    // The notification: the decoding thread arms and checks it; only the
    // due flag is also read and cleared on the main thread.
    int m_notify_position = -1;
    std::atomic<bool> m_notification_due{false};
    int m_last_cursor = 0;
    int m_armed_cursor = 0;
    bool m_wrapped = false;

    bool m_fading = false;
    int m_fade_start = 0;
    int m_fade_target = 0;
    float m_fade_duration = 0.0f;
    bool m_fade_up = false;
    float m_fade_rate = 0.0f;
    // The part of a step below one volume unit, carried to the next update
    // so that slow fades move at any frame rate.
    double m_fade_carry = 0.0;
    bool m_fade_at_once = false;
};
