// Ogg streams without pictures: streaming into a ring at real-time pace,
// the end of play, annotations, and files that cannot be played.

#include "audio/sound_buffer.h"
#include "event_counter.h"
#include "log_capture.h"
#include "media/media_controller.h"
#include "media/ogg_stream.h"
#include "sfx_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include "core/system_info.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace {

// Sends a bare "idle" event to any listener. The tests drive streams and the controller only
// through these calls, one per polling step.
void idle(Event_listener& listener)
{
    Event event("idle", nullptr);
    listener.handle_event(event);
}

// Returns the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The registry comes first so that names such as "alarm-clock-elapsed.oga" resolve when the
// loopback context loads them.
class Streams : public ::testing::Test
{
protected:
    Sound_registry registry;
    Loopback loopback;
};

} // namespace

TEST_F(Streams, streamed_at_real_time_pace_a_sound_renders_its_samples_and_ends_after_them)
{
    Log_capture log;
    int channels = 0;
    // The reference is decoded straight from the theme folder with libvorbis, while the stream
    // loads the same file by name through the registry.
    const std::vector<int16_t> reference =
        decode_reference(k_sound_theme + "/alarm-clock-elapsed.oga", nullptr, &channels);
    ASSERT_EQ(channels, 2);
    // Frames, not samples: each stereo frame holds two int16 values.
    const long length = static_cast<long>(reference.size() / 2);

    Media_controller controller(loopback.context.get());
    Sound_buffer* buffer = loopback.context->create_sound_buffer();
    auto* stream = static_cast<Ogg_stream*>(Media_Stream::create_media_stream(loopback.context.get()));
    ASSERT_TRUE(stream->connect(buffer));
    ASSERT_TRUE(stream->load("alarm-clock-elapsed.oga"));
    const std::string id = controller.add_sound(buffer);
    EXPECT_EQ(controller.get_sound(id), buffer);
    Event_counter counter;
    buffer->add_event_listener("media", &counter);

    // The loopback is rendered in 10 ms blocks on its own thread from here on. The stream's
    // decoder has to keep the ring filled at that pace, which the "ran dry" check below covers.
    Paced_output output(loopback);
    long event_frame = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stream and controller are idled every 5 ms until the first media event or 10 s. event_frame
    // records how many frames had been rendered when the event was seen.
    while (event_frame < 0 && std::chrono::steady_clock::now() < give_up)
    {
        idle(*stream);
        idle(controller);
        if (counter.count("media"))
            event_frame = output.frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    output.stop();
    ASSERT_GE(event_frame, 0) << "no \"media\" event";
    EXPECT_EQ(counter.count("media"), 1);
    EXPECT_EQ(counter.targets[0], buffer);
    EXPECT_FALSE(stream->is_playing());
    EXPECT_FALSE(log.contains("ran dry"));

    const std::vector<float> out = output.samples();
    size_t first_sound = 0;
    while (first_sound < reference.size() && reference[first_sound] == 0)
        ++first_sound;
    size_t first_out = 0;
    while (first_out < out.size() && out[first_out] == 0.0f)
        ++first_out;
    ASSERT_LT(first_out, out.size());
    // Both signals begin with silence of different lengths, so they are aligned on their first
    // non-zero sample. For example, output non-zero from sample 9600 (frame 4800) and reference
    // from sample 20 (frame 10) gives start = 4790.
    const long start = static_cast<long>(first_out / 2) - static_cast<long>(first_sound / 2);
    ASSERT_GE(start, 0);
    ASSERT_LE(static_cast<size_t>(start + length) * 2, out.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        mismatches += std::lrint(out[start * 2 + i] * 32768.0f) != reference[i];
    EXPECT_EQ(mismatches, 0u);

    // After the last sample, within one ring (a quarter second) and the
    // polling of the test.
    const long end = start + length;
    EXPECT_GE(event_frame, end);
    // Worked bound: k_rate / 4 is 12000 frames of ring, plus 960 frames, which is two of the
    // output thread's 480-frame blocks.
    EXPECT_LE(event_frame, end + Loopback::k_rate / 4 + 960);

    // Removed, it goes at the next update its stream's thread allows.
    controller.remove_sound(id);
    // The sound is gone from the controller at once, even though the buffer itself is freed later.
    EXPECT_EQ(controller.get_sound(id), nullptr);
}

TEST_F(Streams, a_paused_stream_resumes_where_it_stood_and_still_ends)
{
    int channels = 0;
    const std::vector<int16_t> reference =
        decode_reference(k_sound_theme + "/message-new-instant.oga", nullptr, &channels);
    ASSERT_EQ(channels, 2);
    const long length = static_cast<long>(reference.size() / 2);
    Media_controller controller(loopback.context.get());
    Sound_buffer* buffer = loopback.context->create_sound_buffer();
    Media_Stream* stream = Media_Stream::create_media_stream(loopback.context.get());
    stream->connect(buffer);
    ASSERT_TRUE(stream->load("message-new-instant.oga"));
    controller.add_sound(buffer);
    Event_counter counter;
    buffer->add_event_listener("media", &counter);

    Paced_output output(loopback);
    // Idles stream and controller every 5 ms until done() holds or 5 s pass. It does not fail on
    // timeout; the expectations after it do.
    auto run_until = [&](const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < give_up)
        {
            idle(*stream);
            idle(controller);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    long paused_at = 0;
    // Plays until 0.4 s (19200 frames) has been rendered, then pauses and renders another 0.3 s
    // (14400 frames) with the buffer paused.
    run_until([&] { return output.frames() > Loopback::k_rate * 4 / 10; });
    buffer->pause();
    paused_at = output.frames();
    run_until([&] { return output.frames() > paused_at + Loopback::k_rate * 3 / 10; });
    EXPECT_TRUE(buffer->is_pause());
    // No end event may arrive while paused, since the sound is longer than the 0.4 s played so
    // far.
    EXPECT_EQ(counter.count("media"), 0);
    buffer->resume();
    EXPECT_TRUE(buffer->is_playing());
    run_until([&] { return counter.count("media") > 0; });
    output.stop();
    ASSERT_EQ(counter.count("media"), 1);

    // Without the silence of the pause the sound is whole and in order.
    std::vector<float> out = output.samples();
    size_t first = 0;
    while (first < out.size() && out[first] == 0.0f)
        ++first;
    size_t first_sound = 0;
    while (reference[first_sound] == 0)
        ++first_sound;
    // The offset is rounded down to whole frames and kept in samples. For example, first = 9601
    // and first_sound = 20 give (4800 - 10) * 2 = 9580.
    const size_t start = (first / 2 - first_sound / 2) * 2;
    size_t gap_start = 0, gap_length = 0;
    // Finds the longest run of frames silent on both channels that starts before the reference
    // would end. A run of 5 reaching frame 104 gives gap_start 100.
    for (size_t frame = start / 2, run = 0; frame < out.size() / 2; ++frame)
    {
        run = out[2 * frame] == 0.0f && out[2 * frame + 1] == 0.0f ? run + 1 : 0;
        if (run > gap_length && frame * 2 < start + reference.size())
        {
            gap_length = run;
            gap_start = frame + 1 - run;
        }
    }
    // The 0.3 s pause has to show as more than k_rate / 5 = 9600 silent frames; a shorter run
    // would only be quiet passages within the sound.
    EXPECT_GT(gap_length, static_cast<size_t>(Loopback::k_rate / 5));
    // Removing the pause's silence lets the rest be compared as one contiguous copy of the
    // reference.
    out.erase(out.begin() + gap_start * 2, out.begin() + (gap_start + gap_length) * 2);
    ASSERT_LE(start + reference.size(), out.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        mismatches += std::lrint(out[start + i] * 32768.0f) != reference[i];
    EXPECT_EQ(mismatches, 0u) << "of " << length << " frames";
}

TEST_F(Streams, annotations_arrive_in_file_order_one_per_idle_when_their_time_comes)
{
    Sound_buffer* buffer = loopback.context->create_sound_buffer();
    // With no controller, the test owns the buffer itself. The unique_ptr is declared before the
    // stream's use, so the buffer outlives every call made on the stream here.
    std::unique_ptr<Sound_buffer> owner(buffer);
    auto* stream = static_cast<Ogg_stream*>(Media_Stream::create_media_stream(loopback.context.get()));
    ASSERT_TRUE(stream->connect(buffer));
    ASSERT_TRUE(stream->load("data/clips/annotated.ogg"));
    Event_counter counter;
    stream->add_event_listener("annotation", &counter);

    Paced_output output(loopback);
    std::vector<int64_t> times;
    std::vector<int> idles;
    int idle_count = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each pass sends one idle. Every annotation that arrived during it is stamped with the
    // stream's time in milliseconds and with the number of that idle.
    while (counter.annotations.size() < 4 && std::chrono::steady_clock::now() < give_up)
    {
        const size_t before = counter.annotations.size();
        idle(*stream);
        ++idle_count;
        for (size_t i = before; i < counter.annotations.size(); ++i)
        {
            times.push_back(stream->get_time_us() / 1000);
            idles.push_back(idle_count);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The end-of-stream packet never comes, even after the sound's end.
    for (int i = 0; i < 100; ++i)
    {
        // About half a second more of idling, so the exact list below also shows that no
        // annotation came twice or late.
        idle(*stream);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    output.stop();
    // The exact list fixes order, count and absence of duplicates at the same time.
    ASSERT_EQ(counter.annotations,
              (std::vector<std::string>{"cues:first", "cues:second", "cues:third", "cues:fourth"}));
    for (Event_target* target : counter.targets)
        EXPECT_EQ(target, stream);
    // Due times in milliseconds; the first two are due together.
    const int64_t due[] = {300, 300, 1000, 1800};
    // How late an annotation may come depends on the machine's load, so only
    // its lower bound is a property of the stream.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_GE(times[i], due[i]) << counter.annotations[i];
    // Two packets due at once: on two successive idle events.
    EXPECT_EQ(idles[1], idles[0] + 1);
}

namespace {

// The pages of an Ogg file, to damage one and seal it again with a valid
// checksum.
struct Ogg_pages
{
    // Walks pages while a 27-byte header fits and starts with the capture pattern. Byte 26 holds
    // the segment count, the lacing table follows, and the body is the sum of the lacing values.
    // For example, 2 segments of 255 and 10 give a 29-byte header and a 265-byte body, so the next
    // page is at at + 294. Parsing stops at the first position that is not a page.
    explicit Ogg_pages(const std::string& data) : data(data)
    {
        for (size_t at = 0; at + 27 <= data.size() && data.compare(at, 4, "OggS") == 0;)
        {
            const size_t segments = static_cast<unsigned char>(data[at + 26]);
            size_t body = 0;
            for (size_t i = 0; i < segments; ++i)
                body += static_cast<unsigned char>(data[at + 27 + i]);
            starts.push_back(at);
            header_sizes.push_back(27 + segments);
            at += 27 + segments + body;
            ends.push_back(at);
        }
    }
    // Index of the first page that does not begin a track.
    size_t first_data_page() const
    {
        // Byte 5 is the header type, and 0x02 marks a page that begins a track. If every page has
        // it, the page count is returned.
        for (size_t i = 0; i < starts.size(); ++i)
            if (!(data[starts[i] + 5] & 0x02))
                return i;
        return starts.size();
    }
    // Pages up to the one that completes every track's three headers.
    size_t header_page_count() const
    {
        // Per serial number, this holds a stream state and the number of packets taken out so far.
        // The result is the index after the page where every track seen so far has at least three
        // packets, or the page count if that never happens.
        std::map<int, std::pair<ogg_stream_state, int>> tracks;
        size_t count = 0;
        for (size_t i = 0; i < starts.size(); ++i)
        {
            ogg_page page;
            // The ogg_page only points into data; nothing is copied.
            page.header = reinterpret_cast<unsigned char*>(const_cast<char*>(&data[starts[i]]));
            page.header_len = static_cast<long>(header_sizes[i]);
            page.body = page.header + header_sizes[i];
            page.body_len = static_cast<long>(ends[i] - starts[i] - header_sizes[i]);
            const int serial = ogg_page_serialno(&page);
            if (!tracks.count(serial))
                ogg_stream_init(&tracks[serial].first, serial);
            ogg_stream_pagein(&tracks[serial].first, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&tracks[serial].first, &packet) == 1)
                ++tracks[serial].second;
            bool complete = true;
            for (const auto& track : tracks)
                complete = complete && track.second.second >= 3;
            count = i + 1;
            if (complete)
                break;
        }
        for (auto& track : tracks)
            ogg_stream_clear(&track.second.first);
        return count;
    }
    // Returns a reference, so a caller can change the byte in place before sealing the page.
    char& body_byte(size_t page, size_t offset) { return data[starts[page] + header_sizes[page] + offset]; }
    // Recomputes the page's CRC into its header bytes inside data, so a damaged body still passes
    // libogg's checksum check and fails only at the codec level.
    void seal(size_t page)
    {
        ogg_page sealed;
        sealed.header = reinterpret_cast<unsigned char*>(&data[starts[page]]);
        sealed.header_len = static_cast<long>(header_sizes[page]);
        sealed.body = sealed.header + header_sizes[page];
        sealed.body_len = static_cast<long>(ends[page] - starts[page] - header_sizes[page]);
        ogg_page_checksum_set(&sealed);
    }

    // Offsets into data: a page runs from starts[i] to ends[i], with header_sizes[i] bytes of
    // header first.
    std::string data;
    std::vector<size_t> starts;
    std::vector<size_t> header_sizes;
    std::vector<size_t> ends;
};

} // namespace

TEST_F(Streams, damaged_files_are_refused_with_a_log_line)
{
    Temp_dir folder;
    // Files written into the temporary folder become loadable by bare name through this provider.
    Filesystem_provider damaged(folder.path());
    Resources::get_instance()->add_resource_provider(&damaged);

    const std::string av = read_file(std::string(SFX_TEST_DIR) + "/data/clips/av.ogv");
    const Ogg_pages pages(av);
    // At least two track-beginning pages are needed: one Vorbis and one Theora identification
    // header to break below.
    ASSERT_GE(pages.first_data_page(), 2u);
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty.ogg", ""},
        {"text.ogg", "this is not an Ogg file at all, only words\n"},
        {"six_channels.ogg", read_file(std::string(SFX_TEST_DIR) + "/data/clips/six_channels.ogg")},
    };
    // Cut inside each page that holds headers (three packets per track).
    for (size_t page = 0; page < pages.header_page_count(); ++page)
        files.push_back({"cut_" + std::to_string(page) + ".ogv",
                         av.substr(0, (pages.starts[page] + pages.ends[page]) / 2)});
    // Broken headers with valid checksums: the Vorbis identification with 0
    // channels, the Theora identification with an unknown major version, a
    // Vorbis comment header without its magic.
    for (size_t page = 0; page < pages.first_data_page(); ++page)
    {
        Ogg_pages broken(av);
        // A Vorbis identification packet starts with 0x01 and "vorbis". Byte 11, after the 7-byte
        // signature and the 4-byte version, is its channel count. Any other track-beginning page
        // is treated as Theora, whose byte 7 is the major version.
        const bool vorbis = broken.body_byte(page, 0) == 0x01 && broken.body_byte(page, 1) == 'v';
        if (vorbis)
            broken.body_byte(page, 11) = 0;
        else
            broken.body_byte(page, 7) = 9;
        broken.seal(page);
        files.push_back({(vorbis ? "no_channels_" : "theora_version_") + std::to_string(page) + ".ogv", broken.data});
    }
    {
        Ogg_pages broken(av);
        bool found = false;
        // Searches the data pages for the Vorbis comment header's 0x03 'v' and spoils only the
        // first match, so exactly one file tests the comment magic.
        for (size_t page = broken.first_data_page(); page < broken.starts.size() && !found; ++page)
            for (size_t offset = 0; offset + 7 < broken.ends[page] - broken.starts[page] && !found; ++offset)
                if (broken.body_byte(page, offset) == 0x03 && broken.body_byte(page, offset + 1) == 'v')
                {
                    broken.body_byte(page, offset + 1) = 'x';
                    broken.seal(page);
                    found = true;
                }
        ASSERT_TRUE(found);
        files.push_back({"comment_magic.ogv", broken.data});
    }
    for (const auto& file : files)
        ASSERT_TRUE(System_info::write_file(folder.path() + "/" + file.first, file.second));

    for (const auto& file : files)
    {
        SCOPED_TRACE(file.first);
        Log_capture log;
        Media_Stream* stream = Media_Stream::create_media_stream(loopback.context.get());
        // Each damaged file must be refused both by the generic load and by the Ogg-specific one,
        // and each refusal is logged.
        EXPECT_FALSE(stream->load(file.first));
        EXPECT_FALSE(stream->load_ogg(file.first));
        EXPECT_TRUE(log.contains("Assertion failed! (result==0)."));
        EXPECT_TRUE(log.contains("cannot be played"));
        // The decoding thread ends within a few milliseconds.
        int tries = 0;
        // destroy is retried every millisecond until it reports true, for at most 1000 tries.
        while (!stream->destroy() && ++tries < 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_LT(tries, 1000);
    }
    Resources::get_instance()->remove_resource_provider(&damaged);
}
