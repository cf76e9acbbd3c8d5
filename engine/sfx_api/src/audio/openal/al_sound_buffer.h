#pragma once

#include "audio/sound_buffer.h"

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AL_Audio_context;

// A sound buffer on OpenAL: one source playing either a static buffer
// (shared, reference-counted, with the buffers duplicated from it) or a
// streaming ring. The ring is a queue of four OpenAL buffers, each a quarter
// of the ring: the parts already played are the free space, the play cursor
// is the bytes of the parts taken back plus the source's offset, modulo the
// ring, and a source that ran dry while the ring plays is started again.
//
// Voices that are not 3D play at the listener (relative, at the origin);
// mono ones are given to OpenAL as two equal channels, so that they sound at
// full level on both sides, as stereo ones do. 3D voices are placed in the
// world (stereo ones too).
class AL_Sound_buffer : public Sound_buffer
{
public:
    explicit AL_Sound_buffer(AL_Audio_context* context);
    ~AL_Sound_buffer() override;

    void play(bool loop = false) override;
    bool is_playing() override;
    void stop() override;
    void set_current_play_position(int position) override;
    void get_current_play_position(int& play_cursor, int& write_cursor) override;
    void set_position(const Vector3& position) override;
    bool duplicate(Sound_buffer* other) override;
    void set_min_distance(float distance) override;
    void set_max_distance(float distance) override;
    bool destroy() override;
    void pause() override;
    void resume() override;

    bool create_buffer(int sample_rate, int buffer_size, int channels, bool is_3d) override;
    bool create_stream_buffer(int sample_rate, int ring_size, int channels) override;
    int get_buffer_size() override;
    bool lock_write(Sound_write_lock& lock) override;
    void unlock_write(const Sound_write_lock& lock, size_t written) override;
    int64_t get_bytes_played() override;

    // The context is going: the device objects go first, and the buffer then
    // does nothing.
    void release_device();
    // Places a 3D voice again after the listener moved or was rescaled, and
    // mutes it beyond its maximum distance.
    void place();
    bool has_voice() const override;

protected:
    int get_device_volume() override;
    void set_device_volume(int volume) override;

private:
    struct Samples;
    struct Ring;

    bool sound_available() const;
    // A new source (3D or at the listener); false (logged) when OpenAL has none.
    bool make_source(bool is_3d);
    void release_voice();
    void apply_gain();
    ALenum device_format() const;
    // The data as OpenAL takes it: mono given as two equal channels when the
    // voice is not 3D.
    const void* device_data(const uint8_t* data, size_t bytes, size_t& device_bytes);
    void queue_part(int part);
    // Takes back the parts the source has played.
    void reclaim_parts();
    int ring_offset();

    AL_Audio_context* m_context;
    ALuint m_source = 0;
    std::shared_ptr<Samples> m_samples;
    std::unique_ptr<Ring> m_ring;
    int m_buffer_size = -1;
    bool m_3d = false;
    bool m_upmix = false;
    Vector3 m_position{0, 0, 0};
    float m_min_distance = 1.0f;
    float m_max_distance = 1.0e9f;
    bool m_out_of_range = false;
    int m_device_volume = 0;
    std::vector<uint8_t> m_written;
    std::vector<int16_t> m_upmixed;
    // The source and the ring, used by the main thread and a stream's
    // decoding thread.
    std::recursive_mutex m_lock;
};
