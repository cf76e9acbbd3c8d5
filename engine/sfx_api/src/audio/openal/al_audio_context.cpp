/*
 * Opens an OpenAL Soft device and context for the engine, falling back to a loopback device that a
 * pump thread renders when no output opens. It also tracks the sound buffers and media streams
 * made for it under one mutex. `init` chooses the output, makes the context current and creates
 * the listener even without a device, so a first call always returns a listener. The destructor
 * tears down in order: streams, then the buffers' device objects, then the listener, the pump
 * thread, the context and the device, and finally the release event. Listener changes flow through
 * `on_listener_changed` to each registered buffer's `place`.
 */
#include "audio/openal/al_audio_context.h"

#include "audio/openal/al_audio_3d_listener.h"
#include "audio/openal/al_sound_buffer.h"
#include "audio/wav_capture.h"
#include "core/assertion.h"
#include "core/log.h"
#include "crash/crash_handler.h"
#include "media/media_stream.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const k_module = "AL_Audio_context";

// How much the silent device renders at a time.
constexpr int k_pump_chunks_per_second = 100;

} // namespace

AL_Audio_context::AL_Audio_context() = default;

// Setting these flags before `init` makes `open_output` take the loopback path at this rate
// instead of the default device, and no pump thread starts.
AL_Audio_context* AL_Audio_context::create_loopback_context(int sample_rate)
{
    auto* context = new AL_Audio_context();
    context->m_rendered_by_owner = true;
    context->m_output_rate = sample_rate;
    context->init();
    return context;
}

AL_Audio_context::~AL_Audio_context()
{
    // Streams first: their threads write into buffers of this context.
    std::set<Media_Stream*> streams;
    {
        std::lock_guard<std::mutex> lock(m_members_lock);
        // The set is swapped out under the lock, so destroy_now runs on a private copy without the
        // lock held, and any remove_stream made meanwhile only touches the emptied member.
        streams.swap(m_streams);
    }
    for (Media_Stream* stream : streams)
        stream->destroy_now();
    std::set<AL_Sound_buffer*> buffers;
    {
        std::lock_guard<std::mutex> lock(m_members_lock);
        buffers.swap(m_buffers);
    }
    // The context is made current before the buffers delete their sources and OpenAL buffers.
    if (m_context)
        make_current();
    // After this each buffer has a null context, and its voice operations do nothing.
    for (AL_Sound_buffer* buffer : buffers)
        buffer->release_device();
    m_audio_3d_listener.reset();
    // The pump runs only on the silent fallback, and it is stopped before the device it renders is
    // closed.
    if (m_pump.joinable())
    {
        m_pump_stop = true;
        m_pump.join();
    }
    if (m_context)
    {
        // A context that is still current is detached before it is destroyed.
        if (alcGetCurrentContext() == m_context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device)
        alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_sound_available = false;
    // This event is dispatched last, once every device object is gone.
    Event event("on_audio_context_release", this);
    dispatch_event(event);
}

// Opens a stereo loopback device at the given rate and sample type with HRTF off. It returns false
// if either the device or the context fails, and leaves whatever did open for the caller to close.
bool AL_Audio_context::open_loopback(int sample_rate, int sample_type)
{
    m_device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!m_device)
        return false;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, sample_type,
                                 ALC_FREQUENCY, sample_rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    m_context = alcCreateContext(m_device, attributes);
    m_output_rate = sample_rate;
    return m_context != nullptr;
}

// Chooses the output in this order: an owner-rendered loopback, else the default device at its own
// frequency, else the silent loopback at k_fallback_rate driven by the pump thread.
bool AL_Audio_context::open_output(bool loopback, int loopback_rate)
{
    if (loopback)
        return open_loopback(loopback_rate, ALC_FLOAT_SOFT);
    m_device = alcOpenDevice(nullptr);
    if (m_device)
    {
        m_context = alcCreateContext(m_device, nullptr);
        ALCint rate = 0;
        // The device's own mixing rate is kept as the output rate.
        alcGetIntegerv(m_device, ALC_FREQUENCY, 1, &rate);
        m_output_rate = rate;
        if (m_context)
            LOG_INFO(k_module, "audio output \"%s\" at %d Hz", alcGetString(m_device, ALC_DEVICE_SPECIFIER), rate);
        return m_context != nullptr;
    }
    // No card (or no backend): OpenAL's own silent output cannot open once
    // the default failed, so a loopback device stands in, rendered by a
    // thread of ours at real-time pace.
    LOG_CRITICAL(k_module, "alcOpenDevice failed: no sound output, sound plays on a silent device");
    if (!open_loopback(k_fallback_rate, ALC_FLOAT_SOFT))
        return false;
    // The capture path is read only on this fallback, and the pump is what opens the WAV file.
    if (const char* capture = std::getenv("ENGINE_AUDIO_CAPTURE"))
        m_capture_path = capture;
    // The flag is reset before the thread starts, because the pump loops until it is set.
    m_pump_stop = false;
    m_pump = std::thread(&AL_Audio_context::pump, this);
    return true;
}

Audio_3d_listener* AL_Audio_context::init()
{
    // m_rendered_by_owner and m_output_rate are set only by create_loopback_context, and they
    // steer open_output.
    if (!DATA_CHECK(m_audio_3d_listener==NULL))
        return nullptr;
    if (!open_output(m_rendered_by_owner, m_output_rate))
    {
        // Whatever half opened is closed, so that without sound both handles are null.
        if (m_context)
            alcDestroyContext(m_context);
        if (m_device)
            alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
        LOG_CRITICAL(k_module, "no audio device could be opened: the game runs without sound");
    }
    else
    {
        alcMakeContextCurrent(m_context);
        // With a rolloff of 1, the gain is reference distance over distance, clamped between the
        // reference and maximum distances. For example, a reference of 2 at distance 8 gives 0.25.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    }
    // The listener exists even without sound; its setters then refuse.
    m_audio_3d_listener = std::make_unique<AL_Audio_3d_listener>(this);
    m_sound_available = m_context != nullptr;
    return m_audio_3d_listener.get();
}

Audio_3d_listener* AL_Audio_context::get_audio_3d_listener()
{
    return m_audio_3d_listener.get();
}

Sound_buffer* AL_Audio_context::create_sound_buffer()
{
    return new AL_Sound_buffer(this);
}

// Switches OpenAL's current context only when it differs. The buffers call this before their
// OpenAL calls, because OpenAL calls act on whichever context is current.
bool AL_Audio_context::make_current()
{
    if (!m_context)
        return false;
    if (alcGetCurrentContext() != m_context)
        alcMakeContextCurrent(m_context);
    return true;
}

// Only an owner-rendered context with an open device renders. `samples` must hold 2 * frames
// floats, because the loopback is stereo float.
bool AL_Audio_context::render(float* samples, int frames)
{
    if (!DATA_CHECK(m_rendered_by_owner && m_device))
        return false;
    alcRenderSamplesSOFT(m_device, samples, frames);
    return true;
}

// Renders chunks of one hundredth of a second on a fixed period, so the silent device consumes
// audio at real-time pace.
void AL_Audio_context::pump()
{
    // A stack overflow here is reported like one on the main thread.
    Crash_thread_guard crash_guard;
    using clock = std::chrono::steady_clock;
    // At 48000 Hz this gives 480 frames per chunk and a period of 10,000,000 ns; integer division
    // drops any remainder of the rate.
    const int frames = m_output_rate / k_pump_chunks_per_second;
    const auto period = std::chrono::nanoseconds(1000000000LL * frames / m_output_rate);
    // The vector holds two floats per frame for the stereo loopback.
    std::vector<float> samples(2 * static_cast<size_t>(frames));
    std::unique_ptr<Wav_capture> capture;
    if (!m_capture_path.empty())
        capture = std::make_unique<Wav_capture>(m_capture_path, m_output_rate);
    // Deadlines advance by whole periods from the start, so the time spent rendering does not
    // drift the pace.
    auto next = clock::now();
    while (!m_pump_stop)
    {
        alcRenderSamplesSOFT(m_device, samples.data(), frames);
        if (capture)
            capture->write(samples.data(), 2 * frames);
        next += period;
        // For example, after a 300 ms stall the next deadline jumps to now instead of rendering 30
        // chunks back to back.
        const auto now = clock::now();
        // After a long stall the lost time is not made up for at once.
        if (now - next > std::chrono::milliseconds(200))
            next = now;
        std::this_thread::sleep_until(next);
    }
}

// Every read or change of the two member sets in this file holds m_members_lock.
void AL_Audio_context::add_buffer(AL_Sound_buffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_members_lock);
    m_buffers.insert(buffer);
}

void AL_Audio_context::remove_buffer(AL_Sound_buffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_members_lock);
    m_buffers.erase(buffer);
}

void AL_Audio_context::add_stream(Media_Stream* stream)
{
    std::lock_guard<std::mutex> lock(m_members_lock);
    m_streams.insert(stream);
}

void AL_Audio_context::remove_stream(Media_Stream* stream)
{
    std::lock_guard<std::mutex> lock(m_members_lock);
    m_streams.erase(stream);
}

// Returns true while the stream is registered, and false once it is removed or the destructor has
// taken the set.
bool AL_Audio_context::has_member(Media_Stream* stream)
{
    std::lock_guard<std::mutex> lock(m_members_lock);
    return m_streams.count(stream) != 0;
}

// Locks are taken in this order: m_members_lock, then each buffer's own lock inside `place`.
void AL_Audio_context::on_listener_changed(const Vector3& position, float distance_factor)
{
    // The values are stored before the buffers run, because `place` reads them back through the
    // getters.
    m_listener_position = position;
    m_distance_factor = distance_factor;
    std::lock_guard<std::mutex> lock(m_members_lock);
    for (AL_Sound_buffer* buffer : m_buffers)
        buffer->place();
}
