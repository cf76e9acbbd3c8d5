/*
 * Plays sound through an OpenAL source in one of two modes. A static buffer keeps its samples in
 * one OpenAL buffer shared with its duplicates; a streaming ring is split into four parts that are
 * queued on the source as they fill. Writers call lock_write, fill the one or two spans it
 * returns, then call unlock_write, which uploads the static samples or queues each completed ring
 * part and restarts a source that ran dry. Mono 2D sound is upmixed to stereo for the device, and
 * 3D buffers place themselves against the listener and mute beyond their maximum distance. A
 * recursive mutex guards the voice, and release_device detaches the buffer when its context goes.
 */
#include "audio/openal/al_sound_buffer.h"

#include "audio/openal/al_audio_context.h"
#include "core/assertion.h"
#include "core/log.h"
#include "media/media_stream.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const k_module = "AL_Sound_buffer";
// The ring is split into this many OpenAL buffers, and each is queued once it is full.
constexpr int k_ring_parts = 4;

// The volume is clamped to the buffer's range and counts hundredths of a decibel: gain =
// 10^(v/2000), so -2000 gives 0.1 and 0 gives 1.
float volume_to_gain(int volume)
{
    const int clamped = std::min(std::max(volume, Sound_buffer::k_min_volume), Sound_buffer::k_max_volume);
    return static_cast<float>(std::pow(10.0, clamped / 2000.0));
}

} // namespace

// A static buffer's samples in one OpenAL buffer, shared by the duplicates.
struct AL_Sound_buffer::Samples
{
    // The OpenAL buffer is generated in whichever context is current; callers have made theirs
    // current first.
    explicit Samples(AL_Audio_context* context) : context(context) { alGenBuffers(1, &buffer); }
    ~Samples()
    {
        // The OpenAL buffer is deleted only while the context can still be made current.
        if (context->make_current())
            alDeleteBuffers(1, &buffer);
    }
    AL_Audio_context* context;
    ALuint buffer = 0;
};

struct AL_Sound_buffer::Ring
{
    explicit Ring(AL_Audio_context* context) : context(context) { alGenBuffers(k_ring_parts, buffers); }
    ~Ring()
    {
        if (context->make_current())
            alDeleteBuffers(k_ring_parts, buffers);
    }
    AL_Audio_context* context;
    ALuint buffers[k_ring_parts] = {};
    // Holds the ring's bytes in the buffer's own format. Each part is a slice of part_size bytes
    // that is uploaded when it fills.
    std::vector<uint8_t> data;
    size_t part_size = 0;
    // Gives the byte offset where the next write starts, always inside data.
    size_t write = 0;
    // Parts are queued in ring order: the oldest queued one, and how many.
    int oldest_queued = 0;
    int queued = 0;
    // Counts the bytes of parts the source finished and gave back; adding the source's offset
    // gives the bytes played.
    int64_t reclaimed_bytes = 0;
    // Played (play, resume) and not stopped or paused since.
    bool active = false;
    // Set once playback first starts, so that a later stopped source counts as having run dry.
    bool started = false;
    // Limits the underrun warning to once per ring.
    bool underrun_logged = false;
};

// Registers with the context, so that the buffer is placed again on listener changes and released
// along with the context.
AL_Sound_buffer::AL_Sound_buffer(AL_Audio_context* context) : m_context(context)
{
    m_context->add_buffer(this);
}

AL_Sound_buffer::~AL_Sound_buffer()
{
    if (m_media_stream)
    {
        Media_Stream* stream = m_media_stream;
        m_media_stream = nullptr;
        stream->disconnect_buffer();
        stream->destroy_now();
    }
    // With no context the buffer is already released, so there is no registration or voice left to
    // drop.
    if (m_context)
    {
        m_context->remove_buffer(this);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        release_voice();
    }
}

// The context's destructor calls this to free the source and OpenAL buffers while the context
// still exists. The null context then makes every voice operation do nothing.
void AL_Sound_buffer::release_device()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    release_voice();
    m_context = nullptr;
}

bool AL_Sound_buffer::sound_available() const
{
    // This also makes the context current, so after a true result the OpenAL calls that follow go
    // to this buffer's context.
    return m_context && m_context->is_sound_available() && m_context->make_current();
}

bool AL_Sound_buffer::has_voice() const
{
    return m_source != 0 && sound_available();
}

// The source is unbound before it is deleted. The samples are only dropped from this buffer; their
// OpenAL buffer is deleted when the last duplicate lets go.
void AL_Sound_buffer::release_voice()
{
    if (m_source && m_context && m_context->make_current())
    {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
    m_source = 0;
    m_samples.reset();
    m_ring.reset();
    m_written.clear();
}

bool AL_Sound_buffer::make_source(bool is_3d)
{
    // Clearing earlier errors first lets a failure of alGenSources itself be detected.
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR)
    {
        m_source = 0;
        REFUSE(k_module, "no OpenAL source is left for another sound buffer");
        return false;
    }
    m_3d = is_3d;
    // 2D sources are listener-relative at the origin, so they play at the listener. 3D sources sit
    // in world space and are spatialized even when stereo.
    alSourcei(m_source, AL_SOURCE_RELATIVE, is_3d ? AL_FALSE : AL_TRUE);
    alSourcei(m_source, AL_SOURCE_SPATIALIZE_SOFT, is_3d ? AL_TRUE : AL_FALSE);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 1.0f);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // Reset to audible here, and `place` then sets it for 3D sources.
    m_out_of_range = false;
    place();
    apply_gain();
    return true;
}

ALenum AL_Sound_buffer::device_format() const
{
    // Samples are 16-bit, so a frame is 2 bytes in mono and 4 bytes in stereo or upmixed sound.
    return m_channels == 2 || m_upmix ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// When upmixing, each 16-bit mono sample is written to both stereo channels of m_upmixed. For
// example, 1000 bytes are 500 samples uploaded as 2000 bytes. The returned pointer is valid until
// m_upmixed next changes.
const void* AL_Sound_buffer::device_data(const uint8_t* data, size_t bytes, size_t& device_bytes)
{
    if (!m_upmix)
    {
        device_bytes = bytes;
        return data;
    }
    const size_t samples = bytes / 2;
    m_upmixed.resize(samples * 2);
    for (size_t i = 0; i < samples; ++i)
    {
        int16_t sample;
        std::memcpy(&sample, data + 2 * i, 2);
        m_upmixed[2 * i] = m_upmixed[2 * i + 1] = sample;
    }
    device_bytes = samples * 4;
    return m_upmixed.data();
}

// Without sound the format is still stored, so get_buffer_size answers, and the call succeeds.
// Only with sound does it make a source and a silent OpenAL buffer of that size.
bool AL_Sound_buffer::create_buffer(int sample_rate, int buffer_size, int channels, bool is_3d)
{
    if (!DATA_CHECK(channels!=0) || !DATA_CHECK(sample_rate!=0) || !DATA_CHECK(buffer_size!=0))
        return false;
    if (channels < 0 || channels > 2 || sample_rate < 0 || buffer_size < 0)
    {
        REFUSE(k_module, "a buffer of %d channels at %d Hz of %d bytes is not supported", channels, sample_rate,
               buffer_size);
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_sample_rate = sample_rate;
    m_channels = channels;
    // The size is rounded down to whole frames, so 1001 bytes of stereo with 4-byte frames become
    // 1000.
    m_buffer_size = buffer_size - buffer_size % (2 * channels);
    if (!sound_available())
        return true;
    // Any earlier voice, samples or ring goes first, so a buffer can be created again in another
    // format.
    release_voice();
    m_upmix = !is_3d && channels == 1;
    if (!make_source(is_3d))
        return false;
    m_samples = std::make_shared<Samples>(m_context);
    // The silence makes the source playable at once, before any write.
    std::vector<uint8_t> silence(static_cast<size_t>(m_buffer_size));
    size_t device_bytes = 0;
    const void* data = device_data(silence.data(), silence.size(), device_bytes);
    alBufferData(m_samples->buffer, device_format(), data, static_cast<ALsizei>(device_bytes), sample_rate);
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_samples->buffer));
    return true;
}

bool AL_Sound_buffer::create_stream_buffer(int sample_rate, int ring_size, int channels)
{
    if (!DATA_CHECK(channels!=0) || !DATA_CHECK(sample_rate!=0) || !DATA_CHECK(ring_size!=0))
        return false;
    const int frame = 2 * channels;
    // Each part is a quarter of the ring rounded down to whole frames. 10000 bytes of stereo give
    // 2500-byte parts, while 9999 give 2496-byte parts and a 9984-byte ring.
    const int part = ring_size / k_ring_parts / frame * frame;
    if (channels < 0 || channels > 2 || sample_rate < 0 || part <= 0)
    {
        REFUSE(k_module, "a ring of %d channels at %d Hz of %d bytes is not supported", channels, sample_rate,
               ring_size);
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_sample_rate = sample_rate;
    m_channels = channels;
    m_buffer_size = part * k_ring_parts;
    if (!sound_available())
        return true;
    release_voice();
    // Stream sources are always 2D, so mono is always upmixed.
    m_upmix = channels == 1;
    if (!make_source(false))
        return false;
    m_ring = std::make_unique<Ring>(m_context);
    m_ring->part_size = static_cast<size_t>(part);
    m_ring->data.assign(static_cast<size_t>(m_buffer_size), 0);
    return true;
}

int AL_Sound_buffer::get_buffer_size()
{
    return m_buffer_size > 0 ? m_buffer_size : 0;
}

// Unqueues the parts the source has finished, oldest first, in the same order OpenAL holds them.
// Each one adds a part to reclaimed_bytes and becomes free for writing.
void AL_Sound_buffer::reclaim_parts()
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && m_ring->queued > 0)
    {
        ALuint buffer = m_ring->buffers[m_ring->oldest_queued];
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_ring->oldest_queued = (m_ring->oldest_queued + 1) % k_ring_parts;
        --m_ring->queued;
        m_ring->reclaimed_bytes += static_cast<int64_t>(m_ring->part_size);
    }
}

int AL_Sound_buffer::ring_offset()
{
    ALint offset = 0;
    alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
    // Upmixed sound has twice as many device bytes, so the offset is halved back to the buffer's
    // own bytes.
    return m_upmix ? offset / 2 : offset;
}

// A static buffer gets a fresh zeroed copy of the whole buffer to fill. A ring gets its free space
// from the write position, split into two spans where it wraps past the end.
bool AL_Sound_buffer::lock_write(Sound_write_lock& lock)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    lock = Sound_write_lock();
    if (!has_voice())
        return false;
    if (!m_ring)
    {
        if (!m_samples || m_buffer_size <= 0)
            return false;
        m_written.assign(static_cast<size_t>(m_buffer_size), 0);
        lock.data1 = m_written.data();
        lock.size1 = m_written.size();
        return true;
    }
    Ring& ring = *m_ring;
    reclaim_parts();
    // Free space is the unqueued parts less what is already written into the current part. For
    // example, with parts of 1000, one part queued and write at 3500, free is 3000 - 500 = 2500:
    // 500 bytes from 3500, then 2000 from the start.
    const size_t free = static_cast<size_t>(k_ring_parts - ring.queued) * ring.part_size - ring.write % ring.part_size;
    lock.data1 = ring.data.data() + ring.write;
    lock.size1 = std::min(free, ring.data.size() - ring.write);
    lock.size2 = free - lock.size1;
    lock.data2 = lock.size2 ? ring.data.data() : nullptr;
    return true;
}

// Uploads one full part and queues it. A part queued onto an empty queue becomes the oldest, which
// keeps ring order for reclaim_parts.
void AL_Sound_buffer::queue_part(int part)
{
    Ring& ring = *m_ring;
    size_t device_bytes = 0;
    const void* data = device_data(ring.data.data() + part * ring.part_size, ring.part_size, device_bytes);
    alBufferData(ring.buffers[part], device_format(), data, static_cast<ALsizei>(device_bytes), m_sample_rate);
    alSourceQueueBuffers(m_source, 1, &ring.buffers[part]);
    if (ring.queued == 0)
        ring.oldest_queued = part;
    ++ring.queued;
}

void AL_Sound_buffer::unlock_write(const Sound_write_lock& lock, size_t written)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!has_voice())
        return;
    if (!m_ring)
    {
        if (m_written.empty())
            return;
        // OpenAL refuses new data for a buffer a source holds: take it from
        // the source (and from the duplicates, which keep the old samples).
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        if (m_samples.use_count() > 1)
            m_samples = std::make_shared<Samples>(m_context);
        size_t device_bytes = 0;
        const void* data = device_data(m_written.data(), m_written.size(), device_bytes);
        alBufferData(m_samples->buffer, device_format(), data, static_cast<ALsizei>(device_bytes), m_sample_rate);
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_samples->buffer));
        // The staging copies are freed here, and lock_write makes new ones on the next write.
        m_written.clear();
        m_written.shrink_to_fit();
        m_upmixed.clear();
        m_upmixed.shrink_to_fit();
        return;
    }
    Ring& ring = *m_ring;
    // Only bytes inside the locked spans count; any larger figure is cut down.
    written = std::min(written, lock.size1 + lock.size2);
    size_t position = ring.write;
    // Walks part by part from the write position, queuing each part filled to its end and wrapping
    // to 0 after the last. For example, with parts of 1000, write at 1800 and 1500 written, parts
    // 1 and 2 are queued and writing stops at 3300.
    while (written > 0)
    {
        const size_t part = position / ring.part_size;
        const size_t part_end = (part + 1) * ring.part_size;
        const size_t step = std::min(written, part_end - position);
        position += step;
        written -= step;
        if (position == part_end)
        {
            queue_part(static_cast<int>(part));
            if (position == ring.data.size())
                position = 0;
        }
    }
    ring.write = position;
    // A stopped or paused ring, or one with nothing queued, is not started here. An active ring
    // whose source stopped has run dry and is restarted.
    if (!ring.active || ring.queued == 0)
        return;
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return;
    // Only the first dry run after playback started is logged.
    if (ring.started && !ring.underrun_logged)
    {
        LOG_WARN(k_module, "a stream ran dry and starts again");
        ring.underrun_logged = true;
    }
    ring.started = true;
    alSourcePlay(m_source);
}

// For a ring this is the reclaimed bytes plus the offset in the current queue, so it keeps growing
// across wraps. A static buffer gives only its offset.
int64_t AL_Sound_buffer::get_bytes_played()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!has_voice())
        return 0;
    if (!m_ring)
        return ring_offset();
    reclaim_parts();
    return m_ring->reclaimed_bytes + ring_offset();
}

int AL_Sound_buffer::get_device_volume()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_device_volume;
}

void AL_Sound_buffer::set_device_volume(int volume)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_device_volume = volume;
    apply_gain();
}

void AL_Sound_buffer::apply_gain()
{
    // Out-of-range 3D sources are muted with gain 0 rather than stopped, so they keep their
    // playing position.
    if (m_source)
        alSourcef(m_source, AL_GAIN, m_out_of_range ? 0.0f : volume_to_gain(m_device_volume));
}

// Sends the world position and distances scaled into metres with z negated. It then mutes the
// source when its unscaled distance to the listener exceeds the maximum. For example, at (30,40,0)
// with the listener at the origin and a maximum of 50, the distance of 50 is not beyond, so the
// source stays audible.
void AL_Sound_buffer::place()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_3d || !has_voice())
        return;
    const float factor = m_context->get_distance_factor();
    alSource3f(m_source, AL_POSITION, m_position.x * factor, m_position.y * factor, -m_position.z * factor);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, m_min_distance * factor);
    alSourcef(m_source, AL_MAX_DISTANCE, m_max_distance * factor);
    const Vector3 offset = m_position - m_context->get_listener_position();
    const bool out_of_range = std::sqrt(offset.dot(offset)) > m_max_distance;
    // The gain is sent again only when the range state flips.
    if (out_of_range != m_out_of_range)
    {
        m_out_of_range = out_of_range;
        apply_gain();
    }
}

void AL_Sound_buffer::play(bool loop)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The looping flag is stored even without a voice, so a later resume uses it.
    m_looping = loop;
    if (!has_voice())
        return;
    write_device_volume(m_volume);
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (m_ring)
    {
        m_ring->active = true;
        // With nothing queued the source waits; unlock_write starts it once a part is queued,
        // because the ring is now active.
        if (m_ring->queued > 0 && state != AL_PLAYING)
        {
            m_ring->started = true;
            alSourcePlay(m_source);
        }
        return;
    }
    // Looping applies only to static buffers; a ring loops through its writer.
    alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    if (state != AL_PLAYING)
        alSourcePlay(m_source);
}

bool AL_Sound_buffer::is_playing()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!has_voice())
        return false;
    // An active ring counts as playing even while its source has run dry between writes.
    if (m_ring && m_ring->active)
        return true;
    // Errors are cleared first, so a failed state query reads as not playing.
    alGetError();
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return alGetError() == AL_NO_ERROR && state == AL_PLAYING;
}

void AL_Sound_buffer::stop()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (has_voice())
        {
            // The ring is marked inactive so that unlock_write will not restart it, and the source
            // is paused rather than stopped.
            if (m_ring)
                m_ring->active = false;
            alSourcePause(m_source);
        }
    }
    // Outside the buffer's lock: the stream takes its own guard, which its
    // decoding thread holds while it writes into this buffer.
    if (m_media_stream)
        m_media_stream->stop();
}

void AL_Sound_buffer::set_current_play_position(int)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Only a static buffer moves, always back to its first byte; a ring keeps its place.
    if (has_voice() && !m_ring)
        alSourcei(m_source, AL_BYTE_OFFSET, 0);
}

void AL_Sound_buffer::get_current_play_position(int& play_cursor, int& write_cursor)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    play_cursor = write_cursor = 0;
    if (!has_voice())
        return;
    // A static buffer reports the same offset for both cursors.
    if (!m_ring)
    {
        play_cursor = write_cursor = ring_offset();
        return;
    }
    reclaim_parts();
    // For example, with a ring of 4000, 9000 reclaimed and an offset of 500, the play cursor is
    // 9500 % 4000 = 1500.
    play_cursor = static_cast<int>((m_ring->reclaimed_bytes + ring_offset()) % static_cast<int64_t>(m_ring->data.size()));
    write_cursor = static_cast<int>(m_ring->write);
}

void AL_Sound_buffer::set_position(const Vector3& position)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_position = position;
    place();
}

void AL_Sound_buffer::set_min_distance(float distance)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_min_distance = distance;
    place();
}

void AL_Sound_buffer::set_max_distance(float distance)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_max_distance = distance;
    place();
}

// Gives this buffer a new source of the original's format that shares its OpenAL samples. The
// original's lock is released before this one is taken, so the two are never held together.
bool AL_Sound_buffer::duplicate(Sound_buffer* other)
{
    auto* original = dynamic_cast<AL_Sound_buffer*>(other);
    if (!DATA_CHECK(original))
        return false;
    // Duplicating a buffer onto itself succeeds with no change.
    if (original == this)
        return true;
    std::shared_ptr<Samples> samples;
    {
        std::lock_guard<std::recursive_mutex> guard(original->m_lock);
        samples = original->m_samples;
        if (!samples)
        {
            if (original->m_ring)
                REFUSE(k_module, "a streaming buffer cannot be duplicated");
            else if (sound_available())
                REFUSE(k_module, "a buffer without samples cannot be duplicated");
            return false;
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!sound_available())
        return false;
    release_voice();
    m_sample_rate = original->m_sample_rate;
    m_channels = original->m_channels;
    m_buffer_size = original->m_buffer_size;
    m_upmix = original->m_upmix;
    if (!make_source(original->m_3d))
        return false;
    m_samples = samples;
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_samples->buffer));
    return true;
}

// If the stream refuses to be destroyed, the buffer survives and false is returned. Otherwise the
// buffer deletes itself and must not be used afterwards.
bool AL_Sound_buffer::destroy()
{
    if (m_media_stream)
    {
        if (!m_media_stream->destroy())
            return false;
        m_media_stream = nullptr;
    }
    delete this;
    return true;
}

void AL_Sound_buffer::pause()
{
    // A repeated pause does nothing. The ring is marked inactive and its queued data is kept.
    if (m_paused)
        return;
    m_paused = true;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!has_voice())
        return;
    if (m_ring)
        m_ring->active = false;
    alSourcePause(m_source);
}

void AL_Sound_buffer::resume()
{
    // Resume acts only after a pause, and it plays again with the looping flag stored by the last
    // play.
    if (!m_paused)
        return;
    m_paused = false;
    play(m_looping);
}
