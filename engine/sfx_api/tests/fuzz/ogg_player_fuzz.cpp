// Feeds arbitrary bytes to the Ogg player as a file: opening, decoding all
// audio, and stepping the stream player with a sound ring and pictures,
// annotations taken as they fall due.

#include "audio/sound_buffer.h"
#include "media/ogg_player.h"
#include "media/picture_conversion.h"
#include "resource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Serves the fuzz input as a resource. seek clamps the new position to 0..size and always returns
// 0, so a seek out of range lands at an end instead of failing.
class Bytes_resource : public Resource
{
public:
    Bytes_resource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int64_t seek(int64_t offset, int origin) override
    {
        const int64_t base = origin == RES_SEEK_CUR ? m_position : origin == RES_SEEK_END ? int64_t(m_size) : 0;
        m_position = std::min<int64_t>(std::max<int64_t>(base + offset, 0), int64_t(m_size));
        return 0;
    }
    size_t read(void* buffer, size_t count) override
    {
        // Copies at most what lies past the position, so a read at the end returns 0.
        const size_t copied = std::min(count, m_size - size_t(m_position));
        std::memcpy(buffer, m_data + m_position, copied);
        m_position += int64_t(copied);
        return copied;
    }
    // An empty input reports no data pointer.
    const void* get_data(bool) override { return m_size ? m_data : nullptr; }
    int64_t get_size() const override { return int64_t(m_size); }
    bool eof() override { return size_t(m_position) == m_size; }
    void set_priority(long) override {}

private:
    const uint8_t* m_data;
    size_t m_size;
    int64_t m_position = 0;
};

// A streaming ring that plays a little of what it holds whenever it is
// written to, so that the player keeps handing it samples.
class Memory_ring : public Sound_buffer
{
public:
    void play(bool) override {}
    bool is_playing() override { return true; }
    void stop() override {}
    void set_current_play_position(int) override {}
    void get_current_play_position(int& play, int& write) override
    {
        play = int(m_played % int64_t(m_ring.size()));
        write = int(m_written % int64_t(m_ring.size()));
    }
    void set_position(const Vector3&) override {}
    bool duplicate(Sound_buffer*) override { return false; }
    void set_min_distance(float) override {}
    void set_max_distance(float) override {}
    bool destroy() override { return false; }
    void pause() override {}
    void resume() override {}
    bool create_buffer(int, int, int, bool) override { return false; }
    bool create_stream_buffer(int, int ring_size, int) override
    {
        // At least four bytes, so the modulo in the position arithmetic never divides by zero.
        m_ring.assign(size_t(std::max(ring_size, 4)), 0);
        return true;
    }
    int get_buffer_size() override { return int(m_ring.size()); }
    // Each lock first counts up to 1024 more bytes as played, never past what was written, so
    // space keeps freeing up and the player keeps writing. The free region may wrap: with a
    // 1000-byte ring, 900 written and 0 played, played becomes 900, free is 1000, and the lock
    // offers 100 bytes at offset 900, then 900 bytes at the start.
    bool lock_write(Sound_write_lock& lock) override
    {
        m_played = std::min(m_written, m_played + 1024);
        const size_t free = m_ring.size() - size_t(m_written - m_played);
        const size_t at = size_t(m_written % int64_t(m_ring.size()));
        lock.data1 = m_ring.data() + at;
        lock.size1 = std::min(free, m_ring.size() - at);
        lock.data2 = m_ring.data();
        lock.size2 = free - lock.size1;
        return true;
    }
    void unlock_write(const Sound_write_lock&, size_t written) override { m_written += int64_t(written); }
    int64_t get_bytes_played() override { return m_played; }
    bool has_voice() const override { return true; }

protected:
    int get_device_volume() override { return 0; }
    void set_device_volume(int) override {}

private:
    std::vector<uint8_t> m_ring;
    int64_t m_written = 0;
    int64_t m_played = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // A first, separate player decodes all the audio at once, and it is destroyed before the
        // streaming player opens the same bytes.
        Ogg_player sound;
        std::vector<int16_t> samples;
        if (sound.open(std::make_unique<Bytes_resource>(data, size), "fuzz.ogg") == 0 && sound.has_audio())
            sound.decode_all(samples);
    }
    Ogg_player player;
    if (player.open(std::make_unique<Bytes_resource>(data, size), "fuzz.ogg") != 0)
        return 0;
    Memory_ring ring;
    if (player.has_audio())
    {
        const int rate = player.get_sample_rate(), channels = player.get_channels();
        // A quarter second of 16-bit audio: at 44100 Hz in stereo, 44100 × 2 × 2 / 4 = 44100
        // bytes.
        ring.create_stream_buffer(rate, rate * channels * 2 / 4, channels);
        player.set_audio_output(&ring);
    }
    player.set_video_wanted(true);
    player.start();
    // One 640 × 480 target; larger pictures are converted clipped to it, with rows 2560 bytes
    // apart.
    std::vector<uint8_t> texels(size_t(640) * 480 * 4);
    // At most 2000 steps, so an input that never ends still finishes.
    for (int step = 0; step < 2000; ++step)
    {
        const Ogg_player::Step_result result = player.step(true);
        if (result == Ogg_player::STEP_FRAME_READY)
        {
            Picture_plane planes[3];
            int x, y, width, height;
            if (player.get_picture(planes, x, y, width, height))
                convert_picture(planes, x, y, std::min(width, 640), std::min(height, 480), texels.data(), 640 * 4);
        }
        std::string annotation;
        for (const Ogg_player::Annotation_track& track : player.get_annotation_tracks())
            player.take_due_annotation(track.serial, int64_t(1) << 40, annotation);
        // Stops once drained, or at the end when there is no audio ring to drain.
        if (result == Ogg_player::STEP_DRAINED || (result == Ogg_player::STEP_ENDED && !player.has_audio()))
            break;
    }
    return 0;
}
