#pragma once

#include "audio/openal/al_audio_context.h"
#include "filesystem_provider.h"
#include "resources.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Debian's sound theme (package sound-theme-freedesktop): Vorbis files at
// 8 to 96 kHz, mono and stereo.
inline const std::string k_sound_theme = "/usr/share/sounds/freedesktop/stereo";

// A registry serving the sound theme's files by name ("bell.oga") and the
// test data under "data/".
class Sound_registry
{
public:
    Sound_registry() : m_theme(k_sound_theme), m_data(SFX_TEST_DIR)
    {
        Resources* resources = Resources::init_instance(false);
        resources->add_resource_provider(&m_theme);
        resources->add_resource_provider(&m_data);
    }
    ~Sound_registry()
    {
        Resources::get_instance()->remove_resource_provider(&m_data);
        Resources::get_instance()->remove_resource_provider(&m_theme);
        Resources::release();
    }
    Sound_registry(const Sound_registry&) = delete;
    Sound_registry& operator=(const Sound_registry&) = delete;

private:
    Filesystem_provider m_theme;
    Filesystem_provider m_data;
};

// An audio context on a loopback device at 48 kHz that the test renders.
class Loopback
{
public:
    static constexpr int k_rate = 48000;

    Loopback() : context(AL_Audio_context::create_loopback_context(k_rate)) {}

    // The next frames, as interleaved stereo floats.
    std::vector<float> render(int frames)
    {
        std::vector<float> samples(2 * static_cast<size_t>(frames));
        context->render(samples.data(), frames);
        return samples;
    }

    std::unique_ptr<AL_Audio_context> context;
};

// A file's samples decoded by libvorbis, each float x 32767 rounded, as the
// engine converts them; empty when it cannot be read.
inline std::vector<int16_t> decode_reference(const std::string& path, int* rate = nullptr, int* channels = nullptr)
{
    std::vector<int16_t> samples;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return samples;
    const vorbis_info* info = ov_info(&file, -1);
    if (rate)
        *rate = static_cast<int>(info->rate);
    if (channels)
        *channels = info->channels;
    float** pcm = nullptr;
    int section = 0;
    long frames;
    while ((frames = ov_read_float(&file, &pcm, 4096, &section)) > 0)
        for (long frame = 0; frame < frames; ++frame)
            for (int channel = 0; channel < info->channels; ++channel)
            {
                const long value = std::lrint(pcm[channel][frame] * 32767.0f);
                samples.push_back(static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value));
            }
    ov_clear(&file);
    return samples;
}

// Root mean square of one channel of interleaved stereo over [first, last).
inline double channel_rms(const std::vector<float>& stereo, int channel, size_t first, size_t last)
{
    double sum = 0.0;
    for (size_t frame = first; frame < last; ++frame)
        sum += double(stereo[2 * frame + channel]) * stereo[2 * frame + channel];
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Renders a loopback device at real-time pace on a thread of its own, as a
// sound card would, keeping everything rendered.
class Paced_output
{
public:
    explicit Paced_output(Loopback& loopback) : m_loopback(loopback)
    {
        m_thread = std::thread([this] {
            const int frames = Loopback::k_rate / 100;
            auto next = std::chrono::steady_clock::now();
            while (!m_stop)
            {
                std::vector<float> chunk = m_loopback.render(frames);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_samples.insert(m_samples.end(), chunk.begin(), chunk.end());
                }
                m_frames += frames;
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~Paced_output() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Frames rendered so far.
    long frames() const { return m_frames; }
    std::vector<float> samples()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }

private:
    Loopback& m_loopback;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_frames{0};
    std::mutex m_mutex;
    std::vector<float> m_samples;
};
