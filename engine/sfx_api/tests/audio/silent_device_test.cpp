// Without a sound output (run with ALSOFT_DRIVERS naming no backend): one
// critical log line, and sound plays on a silent device at real-time pace,
// which ENGINE_AUDIO_CAPTURE records.

#include "audio/audio_context.h"
#include "audio/sound_buffer.h"
#include "core/system_info.h"
#include "log_capture.h"
#include "media/media_controller.h"
#include "sfx_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The search restarts one past each match, so overlapping matches are counted too.
size_t count_of(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(Silent_device, stands_in_for_the_card_at_real_time_pace)
{
    Temp_dir folder;
    const std::string capture = folder.path() + "/capture.wav";
    // Set before init, where the capture file is taken up, and removed right after so it does not
    // stay in the process environment.
    setenv("ENGINE_AUDIO_CAPTURE", capture.c_str(), 1);
    Sound_registry registry;
    Log_capture log;
    std::unique_ptr<Audio_context> context(Audio_context::create_audio_context());
    ASSERT_NE(context->init(), nullptr);
    unsetenv("ENGINE_AUDIO_CAPTURE");
    // The failed device open must be logged as critical exactly once, and sound must still count
    // as available.
    EXPECT_EQ(count_of(log.text(), "<log:severity>CRITICAL</log:severity>"), 1u);
    EXPECT_TRUE(log.contains("alcOpenDevice failed"));
    EXPECT_TRUE(context->is_sound_available());

    // message-new-instant.oga lasts 1.025 s.
    std::unique_ptr<Sound_buffer> buffer(context->create_sound_buffer());
    Media_controller(context.get()).load_sound("message-new-instant.oga", buffer.get(), false);
    const auto start = std::chrono::steady_clock::now();
    buffer->play();
    // Polls every 2 ms and gives up after 5 s, so a buffer that never stops cannot hang the test.
    while (buffer->is_playing() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The silent device must consume samples at real-time pace: the 1.025 s sound has to end
    // within 0.1 s of its length.
    EXPECT_NEAR(seconds, 1.025, 0.1);

    // The buffer goes before its context, and both before the file is read, because the test
    // expects the capture's header to be complete by then.
    buffer.reset();
    context.reset();
    const std::string wav = System_info::read_file(capture);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    uint32_t data_bytes = 0;
    // Bytes 40 to 43 of the 44-byte WAV header hold the data chunk's size, which must equal the
    // rest of the file.
    std::memcpy(&data_bytes, wav.data() + 40, 4);
    EXPECT_EQ(data_bytes, wav.size() - 44);
    long loud = 0;
    for (size_t at = 44; at + 1 < wav.size(); at += 2)
    {
        int16_t sample;
        std::memcpy(&sample, wav.data() + at, 2);
        // Counts 16-bit samples beyond ±1000, so a capture holding only silence fails.
        loud += sample > 1000 || sample < -1000;
    }
    EXPECT_GT(loud, 1000);
}
