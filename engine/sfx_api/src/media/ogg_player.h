#pragma once

#include "media/picture_conversion.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Resource;
class Sound_buffer;

// Reads one Ogg file from the resources, 4096 bytes at a time, and decodes
// its first Vorbis track (mono or stereo) and its first Theora track; tracks
// whose first packet begins with "qev_annotation," are annotation tracks
// named by the rest of that packet, whose packets are delivered as they fall
// due; other tracks are skipped.
//
// As a sound player it decodes all the audio into memory (decode_all). As a
// stream player, `step` does a little of everything each call: decodes audio
// into a quarter-second ring of 16-bit samples and hands it on to a
// streaming sound buffer, decodes the next video frame when it is due, and
// reads the next chunk of the file. The stream's guard serialises all calls.
class Ogg_player
{
public:
    // What a step reports.
    enum Step_result
    {
        STEP_NOTHING = 0,
        STEP_FRAME_READY = 1,
        STEP_ENDED = 2,
        STEP_DRAINED = 3
    };
    static constexpr size_t k_read_size = 4096;
    // Larger sounds are refused by decode_all: a file of tiny packets can
    // decode to gigabytes.
    static constexpr size_t k_max_decoded_bytes = size_t(64) << 20;

    struct Annotation_track
    {
        int serial;
        std::string name;
    };

    Ogg_player();
    ~Ogg_player();

    Ogg_player(const Ogg_player&) = delete;
    Ogg_player& operator=(const Ogg_player&) = delete;

    // Reads the headers of every track. 0 when the file can be played;
    // otherwise the reason is logged and the result is not 0.
    int open(const std::string& resource_name);
    // The same for a resource at hand, named `name` in the log.
    int open(std::unique_ptr<Resource> resource, const std::string& name);

    bool has_audio() const { return m_has_vorbis; }
    int get_sample_rate() const { return m_has_vorbis ? static_cast<int>(m_vorbis_info.rate) : 0; }
    int get_channels() const { return m_has_vorbis ? m_vorbis_info.channels : 0; }
    bool has_video() const { return m_has_theora; }
    int get_video_width() const { return m_has_theora ? static_cast<int>(m_theora_info.pic_width) : 0; }
    int get_video_height() const { return m_has_theora ? static_cast<int>(m_theora_info.pic_height) : 0; }
    const std::vector<Annotation_track>& get_annotation_tracks() const { return m_annotation_list; }

    // Sound player: every sample of the audio, interleaved. False (logged)
    // without audio or above k_max_decoded_bytes.
    bool decode_all(std::vector<int16_t>& samples);

    // Stream player. The buffer (a streaming ring) that the audio goes to;
    // without one the audio is skipped.
    void set_audio_output(Sound_buffer* buffer);
    // Whether the pictures are wanted; without, the video is skipped.
    void set_video_wanted(bool wanted) { m_video_wanted = wanted; }
    // Starts the clock (and allows the ring to play); 0 on success.
    int start();
    // One step; `with_video` lets it decode the next picture.
    Step_result step(bool with_video);
    // Microseconds played: from the sound buffer's play, or without audio
    // output from the clock started by `start`.
    int64_t get_time_us();
    // The byte position in the ring where the last sample ends; valid once
    // a step has reported STEP_DRAINED.
    int get_end_position() const;
    // The last decoded picture's planes and its area in them.
    bool get_picture(Picture_plane planes[3], int& x, int& y, int& width, int& height);
    // Takes the next packet of an annotation track when it is due at
    // `time_ms`: there is one, it is not the track's end packet, and its
    // granule position is at most the time.
    bool take_due_annotation(int serial, int64_t time_ms, std::string& data);

private:
    enum Phase
    {
        PLAYING = 0,
        INPUT_ENDED = 1,
        DRAINING = 2,
        DRAINED = 3
    };
    enum Track_kind
    {
        TRACK_ANNOTATION = 2,
        TRACK_OTHER = 3
    };
    struct Track;

    int fail(const char* reason);
    // Reads the next chunk into the sync layer; false when nothing was read.
    bool read_chunk();
    // Reads a chunk and routes every complete page; whether a page came.
    bool read_and_route();
    void route_page(ogg_page& page);
    int classify_first_page(ogg_page& page);
    int read_remaining_headers();
    bool theora_packet_waiting();
    // Decodes into the ring until it is full or no packet waits; whether
    // the packets ran out.
    bool decode_audio();
    // Hands the ring's samples to the sound buffer; the bytes moved.
    size_t copy_to_device();
    void fill_ring_with_silence();
    Step_result drained_step();

    std::string m_name;
    std::unique_ptr<Resource> m_resource;
    bool m_end_of_input = false;
    ogg_sync_state m_sync;

    bool m_has_vorbis = false;
    int m_vorbis_headers = 0;
    ogg_stream_state m_vorbis_stream;
    vorbis_info m_vorbis_info;
    vorbis_comment m_vorbis_comment;
    vorbis_dsp_state m_vorbis_dsp;
    vorbis_block m_vorbis_block;
    bool m_vorbis_decoding = false;

    bool m_has_theora = false;
    int m_theora_headers = 0;
    ogg_stream_state m_theora_stream;
    th_info m_theora_info;
    th_comment m_theora_comment;
    th_setup_info* m_theora_setup = nullptr;
    th_dec_ctx* m_theora_decoder = nullptr;

    std::map<int, std::unique_ptr<Track>> m_tracks;
    std::vector<Annotation_track> m_annotation_list;

    // Stream playing.
    Sound_buffer* m_output = nullptr;
    bool m_video_wanted = true;
    bool m_audio_wanted = true;
    std::vector<int16_t> m_ring;
    size_t m_ring_read = 0;
    size_t m_ring_write = 0;
    size_t m_ring_count = 0;
    int64_t m_bytes_given = 0;
    bool m_output_playing = false;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_clock_reference;
    bool m_frame_pending = false;
    int64_t m_decoded_frames = 0;
    bool m_has_picture = false;
    Phase m_phase = PLAYING;
    bool m_end_known = false;
    int64_t m_end_given = 0;
};
