#pragma once

#include "audio/audio_context.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <AL/alc.h>

class AL_Audio_3d_listener;
class AL_Sound_buffer;
class Media_Stream;

// The audio context on OpenAL Soft. `init` opens the default output at its
// own rate. Where none opens (no sound card), sound plays on a loopback
// device that an engine thread renders at real-time pace into nothing, or,
// with ENGINE_AUDIO_CAPTURE naming a file, into that WAV file: the game
// keeps its timing and its media events.
//
// The engine's world is left-handed and OpenAL's right-handed: positions and
// vectors cross with z negated, so that a sound on the camera's right (up x
// look) is heard on the right. Positions and distances are scaled by the
// listener's distance factor into metres; distances follow the inverse
// distance law, clamped, and a sound beyond its maximum distance is muted.
class AL_Audio_context : public Audio_context
{
public:
    static constexpr int k_fallback_rate = 48000;

    AL_Audio_context();
    ~AL_Audio_context() override;

    // A context whose output its owner renders with `render` (stereo float
    // frames at `sample_rate`), for tests and benchmarks; initialised.
    static AL_Audio_context* create_loopback_context(int sample_rate);

    Audio_3d_listener* init() override;
    void set_window(void* window) override { m_window = window; }
    Sound_buffer* create_sound_buffer() override;
    bool is_sound_available() const override { return m_sound_available; }
    Audio_3d_listener* get_audio_3d_listener() override;

    // Renders the next frames of a context made by create_loopback_context.
    bool render(float* samples, int frames);
    int get_output_rate() const { return m_output_rate; }
    // Whether sound goes to the silent device that stands in for a card.
    bool is_silent_output() const { return m_pump.joinable(); }
    void* get_window() const { return m_window; }

    // Makes this context OpenAL's current one; false without sound.
    bool make_current();
    float get_distance_factor() const { return m_distance_factor; }
    const Vector3& get_listener_position() const { return m_listener_position; }

    // Engine only: the buffers and streams of this context, released and
    // stopped when it goes.
    void add_buffer(AL_Sound_buffer* buffer);
    void remove_buffer(AL_Sound_buffer* buffer);
    void add_stream(Media_Stream* stream) override;
    void remove_stream(Media_Stream* stream) override;
    // Whether the stream is one of this context's (it exists).
    bool has_member(Media_Stream* stream);
    // The listener's position or scale changed: 3D buffers place themselves
    // again.
    void on_listener_changed(const Vector3& position, float distance_factor);

private:
    bool open_output(bool loopback, int loopback_rate);
    bool open_loopback(int sample_rate, int sample_type);
    void pump();

    void* m_window = nullptr;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_sound_available = false;
    bool m_rendered_by_owner = false;
    int m_output_rate = 0;
    std::unique_ptr<AL_Audio_3d_listener> m_audio_3d_listener;
    float m_distance_factor = 1.0f;
    Vector3 m_listener_position{0, 0, 0};

    std::mutex m_members_lock;
    std::set<AL_Sound_buffer*> m_buffers;
    std::set<Media_Stream*> m_streams;

    std::thread m_pump;
    std::atomic<bool> m_pump_stop{false};
    std::string m_capture_path;
};
