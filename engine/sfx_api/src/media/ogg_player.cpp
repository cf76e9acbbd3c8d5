/*
 * Reads an Ogg resource page by page and splits it into its tracks. open takes the first page of
 * each logical stream to be the Vorbis audio, the Theora video, an annotation track or another
 * track, then reads the remaining codec headers and sets up the decoders. After that, decode_all
 * decodes all the audio at once. Alternatively, a caller sets an audio output, calls start and
 * then calls step repeatedly: each step fills a sample ring, hands it to the sound buffer, times
 * and decodes video frames, reads more input, and moves the phase from PLAYING through INPUT_ENDED
 * and DRAINING to DRAINED.
 */
#include "media/ogg_player.h"

#include "audio/sound_buffer.h"
#include "core/assertion.h"
#include "core/log.h"
#include "media/sample_conversion.h"
#include "resource.h"
#include "resources.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const k_module = "media";
// The terminating NUL is not counted; whatever follows the prefix in a track's first packet is the
// track's name.
const char k_annotation_magic[] = "qev_annotation,";
constexpr size_t k_annotation_magic_size = sizeof k_annotation_magic - 1;

bool is_theora_header(const ogg_packet& packet)
{
    return packet.bytes >= 7 && (packet.packet[0] & 0x80) && std::memcmp(packet.packet + 1, "theora", 6) == 0;
}

} // namespace

// A logical stream kept by its serial; its stream state is set up and cleared together with it.
struct Ogg_player::Track
{
    explicit Track(int serial, int kind) : kind(kind) { ogg_stream_init(&state, serial); }
    ~Track() { ogg_stream_clear(&state); }
    int kind;
    std::string name;
    ogg_stream_state state;
};

Ogg_player::Ogg_player()
{
    ogg_sync_init(&m_sync);
    vorbis_info_init(&m_vorbis_info);
    vorbis_comment_init(&m_vorbis_comment);
    th_info_init(&m_theora_info);
    th_comment_init(&m_theora_comment);
}

Ogg_player::~Ogg_player()
{
    // The block and dsp state exist only after vorbis_synthesis_init succeeded in open, and the
    // stream states only once their track was found; the flags record both.
    if (m_vorbis_decoding)
    {
        vorbis_block_clear(&m_vorbis_block);
        vorbis_dsp_clear(&m_vorbis_dsp);
    }
    if (m_has_vorbis)
        ogg_stream_clear(&m_vorbis_stream);
    vorbis_comment_clear(&m_vorbis_comment);
    vorbis_info_clear(&m_vorbis_info);
    if (m_theora_decoder)
        th_decode_free(m_theora_decoder);
    if (m_theora_setup)
        th_setup_free(m_theora_setup);
    if (m_has_theora)
        ogg_stream_clear(&m_theora_stream);
    th_comment_clear(&m_theora_comment);
    th_info_clear(&m_theora_info);
    ogg_sync_clear(&m_sync);
}

int Ogg_player::fail(const char* reason)
{
    // Logs the reason with the resource name and answers 1, the non-zero error that open and its
    // helpers pass on.
    LOG_WARN(k_module, "%s cannot be played: %s", m_name.c_str(), reason);
    return 1;
}

bool Ogg_player::read_chunk()
{
    if (m_end_of_input)
        return false;
    // A read shorter than requested, including a read of 0 when no sync buffer can be had, marks
    // the end of the input; nothing more is read after that.
    char* buffer = ogg_sync_buffer(&m_sync, static_cast<long>(k_read_size));
    const size_t read = buffer ? m_resource->read(buffer, k_read_size) : 0;
    ogg_sync_wrote(&m_sync, static_cast<long>(read));
    if (read < k_read_size)
        m_end_of_input = true;
    return read > 0;
}

void Ogg_player::route_page(ogg_page& page)
{
    const int serial = ogg_page_serialno(&page);
    if (m_has_vorbis && serial == m_vorbis_stream.serialno)
    {
        // Audio nobody plays is not kept.
        if (m_audio_wanted)
            ogg_stream_pagein(&m_vorbis_stream, &page);
        return;
    }
    if (m_has_theora && serial == m_theora_stream.serialno)
    {
        if (m_video_wanted)
            ogg_stream_pagein(&m_theora_stream, &page);
        return;
    }
    // Pages of unknown serials, and of tracks that are not annotations, are dropped.
    auto track = m_tracks.find(serial);
    if (track != m_tracks.end() && track->second->kind == TRACK_ANNOTATION)
        ogg_stream_pagein(&track->second->state, &page);
}

bool Ogg_player::read_and_route()
{
    // One chunk per call, then every complete page now buffered is routed; results below 0 mean
    // lost sync and are skipped. Answers whether any page was routed.
    read_chunk();
    bool routed = false;
    ogg_page page;
    int result;
    while ((result = ogg_sync_pageout(&m_sync, &page)) != 0)
        if (result > 0)
        {
            route_page(page);
            routed = true;
        }
    return routed;
}

int Ogg_player::classify_first_page(ogg_page& page)
{
    const int serial = ogg_page_serialno(&page);
    // A serial seen already is ignored, so a repeated first page changes nothing.
    if (m_tracks.count(serial) || (m_has_vorbis && serial == m_vorbis_stream.serialno) ||
        (m_has_theora && serial == m_theora_stream.serialno))
        return 0;
    auto track = std::make_unique<Track>(serial, TRACK_OTHER);
    ogg_stream_pagein(&track->state, &page);
    ogg_packet packet;
    // A page without a complete packet leaves the serial listed as an other track.
    if (ogg_stream_packetpeek(&track->state, &packet) != 1)
    {
        m_tracks[serial] = std::move(track);
        return 0;
    }
    if (!m_has_vorbis && vorbis_synthesis_idheader(&packet))
    {
        if (vorbis_synthesis_headerin(&m_vorbis_info, &m_vorbis_comment, &packet) != 0)
            return fail("its Vorbis identification header is broken");
        ogg_stream_init(&m_vorbis_stream, serial);
        m_has_vorbis = true;
        m_vorbis_headers = 1;
        // headerin has consumed the identification header. It is dropped from the temporary track,
        // and the same page is fed to the audio stream, whose first packet is also taken out, so
        // the next packet read is the second header. The temporary track is discarded on return,
        // so the audio serial is never in m_tracks.
        ogg_stream_packetout(&track->state, &packet);
        // The rest of the page's packets belong to the audio track.
        ogg_stream_pagein(&m_vorbis_stream, &page);
        ogg_stream_packetout(&m_vorbis_stream, &packet);
        return 0;
    }
    if (!m_has_theora && is_theora_header(packet))
    {
        if (th_decode_headerin(&m_theora_info, &m_theora_comment, &m_theora_setup, &packet) <= 0)
            return fail("its Theora identification header is broken");
        ogg_stream_init(&m_theora_stream, serial);
        m_has_theora = true;
        m_theora_headers = 1;
        // The same for video: the temporary track is discarded and the video stream starts after
        // its identification header.
        ogg_stream_pagein(&m_theora_stream, &page);
        ogg_stream_packetout(&m_theora_stream, &packet);
        return 0;
    }
    if (packet.bytes >= long(k_annotation_magic_size) &&
        std::memcmp(packet.packet, k_annotation_magic, k_annotation_magic_size) == 0)
    {
        track->kind = TRACK_ANNOTATION;
        track->name.assign(reinterpret_cast<const char*>(packet.packet) + k_annotation_magic_size,
                           packet.bytes - k_annotation_magic_size);
        // The naming packet is taken out, leaving only timed annotation packets in the track.
        ogg_stream_packetout(&track->state, &packet);
        m_annotation_list.push_back({serial, track->name});
    }
    else
        ogg_stream_reset(&track->state);
    m_tracks[serial] = std::move(track);
    return 0;
}

int Ogg_player::read_remaining_headers()
{
    ogg_packet packet;
    // Vorbis and Theora each have three header packets. Each pass drains what the codec streams
    // already hold. When either needs more, one buffered page is routed, or one chunk is read if
    // none is buffered. A page result below 0 just loops again.
    while ((m_has_vorbis && m_vorbis_headers < 3) || (m_has_theora && m_theora_headers < 3))
    {
        while (m_has_vorbis && m_vorbis_headers < 3)
        {
            const int result = ogg_stream_packetout(&m_vorbis_stream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&m_vorbis_info, &m_vorbis_comment, &packet) != 0)
                return fail("its Vorbis headers are broken");
            ++m_vorbis_headers;
        }
        while (m_has_theora && m_theora_headers < 3)
        {
            const int result = ogg_stream_packetout(&m_theora_stream, &packet);
            if (result == 0)
                break;
            if (result < 0 || th_decode_headerin(&m_theora_info, &m_theora_comment, &m_theora_setup, &packet) <= 0)
                return fail("its Theora headers are broken");
            ++m_theora_headers;
        }
        if ((!m_has_vorbis || m_vorbis_headers == 3) && (!m_has_theora || m_theora_headers == 3))
            break;
        ogg_page page;
        const int result = ogg_sync_pageout(&m_sync, &page);
        if (result > 0)
            route_page(page);
        else if (result == 0 && !read_chunk())
            return fail("it ends inside its headers");
    }
    return 0;
}

int Ogg_player::open(const std::string& resource_name)
{
    return open(Resources::get_instance()->get_resource(resource_name), resource_name);
}

int Ogg_player::open(std::unique_ptr<Resource> resource, const std::string& name)
{
    m_name = name;
    m_resource = std::move(resource);
    if (!m_resource)
        return fail("there is no such resource");

    bool first_pages = true;
    bool any_track = false;
    while (first_pages)
    {
        ogg_page page;
        const int result = ogg_sync_pageout(&m_sync, &page);
        if (result < 0)
            continue;
        if (result == 0)
        {
            if (!read_chunk())
                return fail(any_track ? "it ends inside its headers" : "it is not an Ogg file");
            continue;
        }
        // The first page that begins no track ends the header section; it is routed so its packets
        // are not lost.
        if (!ogg_page_bos(&page))
        {
            first_pages = false;
            if (!any_track)
                return fail("its first page begins no track");
            route_page(page);
            break;
        }
        any_track = true;
        if (const int error = classify_first_page(page))
            return error;
    }
    if (const int error = read_remaining_headers())
        return error;

    if (m_has_vorbis)
    {
        // Only mono or stereo audio with a positive rate goes on to decoding; m_vorbis_decoding
        // then tells the destructor to clear the block and dsp state.
        if (m_vorbis_info.channels <= 0)
            return fail("its audio has no channels");
        if (m_vorbis_info.channels > 2 || m_vorbis_info.rate <= 0)
            return fail("its audio has more than 2 channels or no sample rate");
        if (vorbis_synthesis_init(&m_vorbis_dsp, &m_vorbis_info) != 0)
            return fail("its audio cannot be decoded");
        vorbis_block_init(&m_vorbis_dsp, &m_vorbis_block);
        m_vorbis_decoding = true;
    }
    if (m_has_theora)
    {
        // step divides by the frame rate's denominator, and pictures need a size and a known
        // layout.
        if (m_theora_info.fps_numerator == 0 || m_theora_info.fps_denominator == 0 ||
            m_theora_info.pixel_fmt == TH_PF_RSVD || m_theora_info.pic_width == 0 || m_theora_info.pic_height == 0)
            return fail("its video has no frame rate, size or known layout");
        m_theora_decoder = th_decode_alloc(&m_theora_info, m_theora_setup);
        if (!m_theora_decoder)
            return fail("its video cannot be decoded");
        // The decoder no longer needs the setup. The pointer is cleared, so the destructor frees
        // it only when open stopped before this point.
        th_setup_free(m_theora_setup);
        m_theora_setup = nullptr;
    }
    return 0;
}

bool Ogg_player::decode_all(std::vector<int16_t>& samples)
{
    samples.clear();
    if (!m_has_vorbis)
    {
        REFUSE(k_module, "%s has no audio", m_name.c_str());
        return false;
    }
    m_video_wanted = false;
    const size_t channels = static_cast<size_t>(m_vorbis_info.channels);
    // Room for a quarter second to start with: 44100 Hz stereo reserves 22050 samples.
    samples.reserve(static_cast<size_t>(m_vorbis_info.rate) * channels / 4);
    std::vector<int16_t> scratch;
    for (;;)
    {
        float** pcm = nullptr;
        int frames;
        while ((frames = vorbis_synthesis_pcmout(&m_vorbis_dsp, &pcm)) > 0)
        {
            const size_t needed = samples.size() + static_cast<size_t>(frames) * channels;
            // The limit, in bytes, is checked before each block is added; past it, everything
            // decoded so far is freed and the load is refused.
            if (needed * sizeof(int16_t) > k_max_decoded_bytes)
            {
                REFUSE(k_module, "%s decodes to more than %zu bytes", m_name.c_str(), k_max_decoded_bytes);
                samples.clear();
                samples.shrink_to_fit();
                return false;
            }
            if (needed > samples.capacity())
                samples.reserve(std::max(needed, samples.capacity() * 2));
            // Through a small buffer: growing the vector itself would clear
            // every sample before it is written.
            scratch.resize(static_cast<size_t>(frames) * channels);
            interleave_samples(pcm, channels, static_cast<size_t>(frames), scratch.data());
            samples.insert(samples.end(), scratch.begin(), scratch.end());
            vorbis_synthesis_read(&m_vorbis_dsp, frames);
        }
        ogg_packet packet;
        const int result = ogg_stream_packetout(&m_vorbis_stream, &packet);
        if (result > 0)
        {
            if (vorbis_synthesis(&m_vorbis_block, &packet) == 0)
                vorbis_synthesis_blockin(&m_vorbis_dsp, &m_vorbis_block);
            continue;
        }
        if (result < 0)
            continue;
        // Packets are out, so more pages are read; decoding ends when none arrived and the input
        // is at its end.
        if (!read_and_route() && m_end_of_input)
            return true;
    }
}

void Ogg_player::set_audio_output(Sound_buffer* buffer)
{
    m_output = buffer;
    m_audio_wanted = buffer != nullptr;
    if (!buffer || !m_has_vorbis)
        return;
    const size_t channels = static_cast<size_t>(m_vorbis_info.channels);
    // A quarter second of whole frames, at least one: 44100 Hz stereo gives 11025 frames, or 22050
    // samples, all silent.
    const size_t frames = std::max<size_t>(1, static_cast<size_t>(m_vorbis_info.rate) / 4);
    m_ring.assign(frames * channels, 0);
}

int Ogg_player::start()
{
    m_started = true;
    // The clock counts from here when there is no audio. Once started, the first copy to the
    // device also starts the buffer playing.
    m_clock_reference = std::chrono::steady_clock::now();
    return 0;
}

bool Ogg_player::decode_audio()
{
    const size_t channels = static_cast<size_t>(m_vorbis_info.channels);
    // Fills until the ring is full, answering false, or until the audio stream has no packet left,
    // answering true because more input is needed.
    while (m_ring_count < m_ring.size())
    {
        float** pcm = nullptr;
        const int frames = vorbis_synthesis_pcmout(&m_vorbis_dsp, &pcm);
        if (frames > 0)
        {
            // Contiguous room from the write index: up to the vector's end when write is at or
            // past read, otherwise up to read. With 22050 samples, read at 1000 and write at
            // 21000, the room is 1050, and after the wrap it is 1000.
            const size_t free = m_ring_write >= m_ring_read ? m_ring.size() - m_ring_write : m_ring_read - m_ring_write;
            const size_t count = std::min(static_cast<size_t>(frames), free / channels);
            interleave_samples(pcm, channels, count, m_ring.data() + m_ring_write);
            m_ring_write += count * channels;
            if (m_ring_write == m_ring.size())
                m_ring_write = 0;
            m_ring_count += count * channels;
            // Only the frames copied are consumed; the rest stay in the decoder for the next pass.
            vorbis_synthesis_read(&m_vorbis_dsp, static_cast<int>(count));
            continue;
        }
        ogg_packet packet;
        const int result = ogg_stream_packetout(&m_vorbis_stream, &packet);
        if (result > 0)
        {
            if (vorbis_synthesis(&m_vorbis_block, &packet) == 0)
                vorbis_synthesis_blockin(&m_vorbis_dsp, &m_vorbis_block);
            continue;
        }
        // 0 means the stream needs more pages; a negative result, a hole, loops on.
        if (result == 0)
            return true;
    }
    return false;
}

size_t Ogg_player::copy_to_device()
{
    Sound_write_lock lock;
    if (!m_output->lock_write(lock))
        return 0;
    const size_t frame_bytes = 2 * static_cast<size_t>(m_vorbis_info.channels);
    // Limited by both the bytes in the ring and the free space, then rounded down to whole frames:
    // with 2000 bytes in the ring, 1999 free and stereo frames of 4 bytes, it is 1996.
    size_t bytes = std::min(m_ring_count * 2, lock.size1 + lock.size2);
    bytes -= bytes % frame_bytes;
    size_t copied = 0;
    while (copied < bytes)
    {
        uint8_t* target = copied < lock.size1 ? lock.data1 + copied : lock.data2 + (copied - lock.size1);
        const size_t target_room = copied < lock.size1 ? lock.size1 - copied : lock.size2 - (copied - lock.size1);
        const size_t source_room = (m_ring.size() - m_ring_read) * 2;
        // Each copy stops at the end of the lock's current region or of the ring's contiguous
        // data, whichever comes first.
        const size_t step = std::min({bytes - copied, target_room, source_room});
        std::memcpy(target, m_ring.data() + m_ring_read, step);
        m_ring_read += step / 2;
        if (m_ring_read == m_ring.size())
            m_ring_read = 0;
        copied += step;
    }
    m_ring_count -= bytes / 2;
    m_output->unlock_write(lock, bytes);
    // The running total handed to the device, from which drained_step takes the end of the stream.
    m_bytes_given += static_cast<int64_t>(bytes);
    // The first data handed over after start starts the buffer looping over its ring.
    if (bytes > 0 && m_started && !m_output_playing)
    {
        m_output_playing = true;
        m_output->play(true);
    }
    return bytes;
}

void Ogg_player::fill_ring_with_silence()
{
    while (m_ring_count < m_ring.size())
    {
        m_ring[m_ring_write] = 0;
        m_ring_write = (m_ring_write + 1) % m_ring.size();
        ++m_ring_count;
    }
}

Ogg_player::Step_result Ogg_player::drained_step()
{
    // On the first drained step, whatever is still in the ring is handed over, and the end is
    // fixed at the total bytes given.
    if (!m_end_known)
    {
        copy_to_device();
        m_end_given = m_bytes_given;
        m_end_known = true;
    }
    // Silence after the end keeps the ring playing until the end position
    // has been passed.
    fill_ring_with_silence();
    copy_to_device();
    // The end is reported once it lies ahead of the play cursor without
    // wrapping round the ring (or has been played), so that the buffer's
    // notification, armed now, fires when the play passes it and not when
    // the cursor wraps before reaching it.
    const int64_t played = m_output->get_bytes_played();
    const int64_t ring = m_output->get_buffer_size();
    const int64_t remaining = m_end_given - played;
    // Example with a ring of 88200 bytes and 100000 played: the offset is 11800. An end 50000
    // bytes away falls at 61800, before the wrap, so the drain is reported; one 80000 away would
    // reach 91800, so it waits. A ring size of 0 or an end already played reports the drain at
    // once.
    if (ring <= 0 || remaining <= 0 || played % ring + remaining < ring)
        return STEP_DRAINED;
    return STEP_NOTHING;
}

bool Ogg_player::theora_packet_waiting()
{
    ogg_packet packet;
    return ogg_stream_packetpeek(&m_theora_stream, &packet) != 0;
}

Ogg_player::Step_result Ogg_player::step(bool with_video)
{
    Step_result answer = STEP_NOTHING;
    // Audio needs the Vorbis track, an output and the ring made by set_audio_output.
    const bool audio = m_has_vorbis && m_output && !m_ring.empty();
    const bool video = m_has_theora && m_video_wanted;
    bool out_of_packets = false;
    if (audio)
    {
        // Once drained, a step only feeds silence and watches for the end: it handles no video and
        // reads no more input.
        if (m_phase == DRAINED)
            return drained_step();
        out_of_packets = decode_audio();
        // Copies go in full rings while playing, and in whatever is there while draining.
        if (m_ring_count == m_ring.size() || m_phase == DRAINING)
            copy_to_device();
    }
    if (video && with_video)
    {
        if (m_frame_pending)
        {
            const __int128 time = get_time_us();
            // The frame index due now; 128 bits keep time x numerator from overflowing. At 30/1
            // fps and 1000000 us the index is 30, so the pending frame, number m_decoded_frames -
            // 1 counted from 0, is shown once the index reaches it.
            const int64_t index = static_cast<int64_t>(time * m_theora_info.fps_numerator /
                                                       (__int128(m_theora_info.fps_denominator) * 1000000));
            if (index >= m_decoded_frames - 1)
            {
                answer = STEP_FRAME_READY;
                m_frame_pending = false;
            }
        }
        else
        {
            ogg_packet packet;
            if (ogg_stream_packetout(&m_theora_stream, &packet) > 0)
            {
                ogg_int64_t granule = 0;
                // A repeated frame (or a broken packet) before the first
                // good one leaves the decoder without a picture.
                if (th_decode_packetin(m_theora_decoder, &packet, &granule) == 0)
                    m_has_picture = true;
                // Counted even when the packet gives no picture, so each packet keeps its frame's
                // place in time.
                ++m_decoded_frames;
                m_frame_pending = true;
            }
        }
    }
    const bool routed = read_and_route();
    if (!routed)
    {
        // A file with video ends where its last picture has been shown,
        // which only a step that shows pictures knows.
        const bool pictures_done = !video || (with_video && !m_frame_pending && !theora_packet_waiting());
        // STEP_ENDED is answered once, when the input has ended while playing and no frame is
        // pending or waiting. The audio left in the ring and the device plays on, and STEP_DRAINED
        // comes later.
        if (m_end_of_input && m_phase == PLAYING && answer == STEP_NOTHING && pictures_done)
        {
            m_phase = INPUT_ENDED;
            answer = STEP_ENDED;
        }
        // Draining begins once the audio stream has no packets left, or there is no audio, and no
        // frame is pending.
        if (m_phase == INPUT_ENDED && (!audio || out_of_packets) && !m_frame_pending)
            m_phase = DRAINING;
    }
    // Drained once all decoded samples are in the device; without audio the phase stays DRAINING.
    if (m_phase == DRAINING && audio && m_ring_count == 0)
        m_phase = DRAINED;
    return answer;
}

int64_t Ogg_player::get_time_us()
{
    if (m_output && m_has_vorbis && !m_ring.empty())
    {
        // Bytes per second of 16-bit samples: 44100 Hz stereo gives 176400, so 352800 bytes played
        // are 2000000 us.
        const int64_t bytes_per_second = static_cast<int64_t>(m_vorbis_info.rate) * m_vorbis_info.channels * 2;
        return m_output->get_bytes_played() * 1000000 / bytes_per_second;
    }
    // Without audio, the time comes from the steady clock since start, and is 0 before start.
    if (!m_started)
        return 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 m_clock_reference)
        .count();
}

int Ogg_player::get_end_position() const
{
    const int64_t ring = m_output ? m_output->get_buffer_size() : 0;
    // The end's offset within the ring: an end at 100000 in a ring of 88200 is 11800. It is 0
    // without an output or a ring size.
    return ring > 0 ? static_cast<int>(m_end_given % ring) : 0;
}

bool Ogg_player::get_picture(Picture_plane planes[3], int& x, int& y, int& width, int& height)
{
    // False before the first good packet, and also when any plane has no data.
    if (!m_theora_decoder || !m_has_picture)
        return false;
    th_ycbcr_buffer buffer;
    if (th_decode_ycbcr_out(m_theora_decoder, buffer) != 0)
        return false;
    for (int plane = 0; plane < 3; ++plane)
    {
        // Before its first good packet the decoder has no picture.
        if (!buffer[plane].data)
            return false;
        planes[plane].data = buffer[plane].data;
        planes[plane].width = buffer[plane].width;
        planes[plane].height = buffer[plane].height;
        planes[plane].stride = buffer[plane].stride;
    }
    // The picture's rectangle within the decoded planes, which can be larger.
    x = static_cast<int>(m_theora_info.pic_x);
    y = static_cast<int>(m_theora_info.pic_y);
    width = static_cast<int>(m_theora_info.pic_width);
    height = static_cast<int>(m_theora_info.pic_height);
    return true;
}

bool Ogg_player::take_due_annotation(int serial, int64_t time_ms, std::string& data)
{
    auto track = m_tracks.find(serial);
    if (track == m_tracks.end())
        return false;
    ogg_packet packet;
    // A packet is due when its granule position, compared with the time in milliseconds, is at or
    // before that time. A packet not yet due, or the end-of-stream packet, stays in the track, and
    // each call takes at most one packet.
    if (ogg_stream_packetpeek(&track->second->state, &packet) != 1 || packet.e_o_s ||
        packet.granulepos > time_ms)
        return false;
    data.assign(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
    ogg_stream_packetout(&track->second->state, &packet);
    return true;
}
