// Sound buffers on a 48 kHz loopback device: what they render, volumes,
// fades, 3D placement, duplicates, pause and the play-position notification.

#include "audio/sound_buffer.h"
#include "event_counter.h"
#include "log_capture.h"
#include "media/media_controller.h"
#include "sfx_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// One loaded sound: the buffer under test, the same file decoded on its own as interleaved 16-bit
// samples, and the file's channel count.
struct Loaded
{
    std::unique_ptr<Sound_buffer> buffer;
    std::vector<int16_t> reference;
    int channels = 0;
};

class Sound_buffers : public ::testing::Test
{
protected:
    // Decodes the reference from the sound theme folder, then loads the same file into a new
    // buffer through the media controller, as a 3D sound when is_3d is set.
    Loaded load(const std::string& file, bool is_3d = false)
    {
        Loaded loaded;
        int rate = 0;
        loaded.reference = decode_reference(k_sound_theme + "/" + file, &rate, &loaded.channels);
        loaded.buffer.reset(loopback.context->create_sound_buffer());
        Media_controller controller(loopback.context.get());
        controller.load_sound(file, loaded.buffer.get(), is_3d);
        return loaded;
    }

    // The amplitude of a 3D mono sound at a position, listener at the origin
    // looking along +y with +z up, one world unit a centimetre.
    double amplitude_at(const Vector3& position, float max_distance = 1.0e9f)
    {
        Loaded loaded = load("audio-channel-front-left.oga", true);
        Audio_3d_listener* listener = loopback.context->get_audio_3d_listener();
        // At 0.01, a hundred world units make one metre, so the minimum distance of 100 below is
        // one metre.
        listener->set_distance_factor(0.01f);
        listener->set_position(Vector3(0, 0, 0));
        listener->set_orientation(Vector3(0, 1, 0), Vector3(0, 0, 1));
        loaded.buffer->set_min_distance(100.0f);
        loaded.buffer->set_max_distance(max_distance);
        loaded.buffer->set_position(position);
        loaded.buffer->play();
        const std::vector<float> out = loopback.render(24000);
        // Sums the RMS of both channels over frames 4800 to 24000, which skips the first 100 ms at
        // 48 kHz.
        return channel_rms(out, 0, 4800, 24000) + channel_rms(out, 1, 4800, 24000);
    }

    Sound_registry registry;
    Loopback loopback;
};

} // namespace

TEST_F(Sound_buffers, render_the_samples_of_mono_and_stereo_sounds)
{
    for (const char* file : {"audio-channel-front-left.oga", "message-new-instant.oga"})
    {
        SCOPED_TRACE(file);
        Loaded loaded = load(file);
        ASSERT_FALSE(loaded.reference.empty());
        loaded.buffer->play();
        EXPECT_TRUE(loaded.buffer->is_playing());
        const size_t frames = loaded.reference.size() / loaded.channels;
        // Renders 480 frames (10 ms at 48 kHz) past the end, to check that silence follows the
        // sound.
        const std::vector<float> out = loopback.render(static_cast<int>(frames) + 480);
        size_t mismatches = 0;
        for (size_t frame = 0; frame < frames; ++frame)
            for (int side = 0; side < 2; ++side)
            {
                // A mono sound is expected on both output channels, so either side compares
                // against sample index 0 of the frame.
                const int16_t expected = loaded.reference[frame * loaded.channels + (loaded.channels == 2 ? side : 0)];
                // Output floats are scaled by 32768 and rounded, and any difference from the
                // reference counts, so the path must be bit exact.
                mismatches += std::lrint(out[2 * frame + side] * 32768.0f) != expected;
            }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(channel_rms(out, 0, frames, frames + 480), 0.0);
        // After the render has passed its end, a buffer that is not looping must report that it
        // stopped.
        EXPECT_FALSE(loaded.buffer->is_playing());
    }
}

TEST_F(Sound_buffers, minus_600_halves_the_amplitude)
{
    Loaded full = load("audio-channel-front-left.oga");
    full.buffer->play();
    const double level = channel_rms(loopback.render(24000), 0, 0, 24000);
    full.buffer->stop();
    Loaded quieter = load("audio-channel-front-left.oga");
    // -600 hundredths of a decibel is -6 dB, an amplitude ratio of 10^(-0.3) ≈ 0.5012.
    quieter.buffer->set_volume(-600);
    EXPECT_EQ(quieter.buffer->get_volume(), -600);
    quieter.buffer->play();
    const double attenuated = channel_rms(loopback.render(24000), 0, 0, 24000);
    EXPECT_NEAR(attenuated / level, 0.5012, 0.002);
}

TEST_F(Sound_buffers, mute_and_restore_keep_the_stored_volume)
{
    Loaded loaded = load("audio-channel-front-left.oga");
    loaded.buffer->set_volume(-300);
    // Looping play, so the render windows never reach the sound's end.
    loaded.buffer->play(true);
    loaded.buffer->mute_volume();
    // Muting must silence the output while get_volume still reports the stored -300; restoring
    // brings the sound back.
    EXPECT_LT(channel_rms(loopback.render(4800), 0, 480, 4800), 1e-4);
    EXPECT_EQ(loaded.buffer->get_volume(), -300);
    loaded.buffer->restore_volume();
    EXPECT_GT(channel_rms(loopback.render(4800), 0, 480, 4800), 0.01);
}

TEST_F(Sound_buffers, fades_step_by_their_rate_and_end_with_one_event)
{
    struct Case
    {
        int start;
        int target;
        float duration;
        float step;
        std::vector<int> volumes; // after each update; the last one ends the fade
    };
    // The expected steps follow (target - start) × step / duration: 2000 × 0.5 / 2 = 500 per
    // update in the first case, 3000 × 0.4 / 1 = 1200 in the second, whose third update stops at
    // the target. A zero or negative duration ends the fade at the next update.
    const Case cases[] = {
        {-2000, 0, 2.0f, 0.5f, {-1500, -1000, -500, 0}},
        {0, -3000, 1.0f, 0.4f, {-1200, -2400, -3000}},
        // No duration: over at the next update.
        {0, -10000, 0.0f, 0.02f, {-10000}},
        {-500, 0, -1.0f, 0.02f, {0}},
        // One unit in 0.8 s at 0.02 s steps moves by 1/40 a step: the parts
        // add up, so the fade ends.
        {-1000, -999, 0.8f, 0.02f, std::vector<int>(39, -1000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.duration);
        Loaded loaded = load("bell.oga");
        Event_counter counter;
        loaded.buffer->add_event_listener("on_sfx_volume_fade_end", &counter);
        loaded.buffer->set_volume(c.start);
        // fade is expected to return the volume the fade starts from.
        EXPECT_EQ(loaded.buffer->fade(c.target, c.duration), c.start);
        for (size_t i = 0; i < c.volumes.size(); ++i)
        {
            EXPECT_EQ(counter.count("on_sfx_volume_fade_end"), 0);
            loaded.buffer->update(c.step);
            EXPECT_EQ(loaded.buffer->get_volume(), c.volumes[i]) << "update " << i;
        }
        // The fade of one unit needs a fortieth update to reach its target: 40 × 1/40 = 1.
        if (c.volumes.size() == 39)
            loaded.buffer->update(c.step);
        EXPECT_EQ(loaded.buffer->get_volume(), c.target);
        EXPECT_EQ(counter.count("on_sfx_volume_fade_end"), 1);
        EXPECT_FALSE(loaded.buffer->is_fading());
        // Another update after the end must not fire the event again.
        loaded.buffer->update(c.step);
        EXPECT_EQ(counter.count("on_sfx_volume_fade_end"), 1);
    }
}

TEST_F(Sound_buffers, without_samples_volumes_are_stored_and_fades_end)
{
    // Created without loading, so the buffer has no samples.
    std::unique_ptr<Sound_buffer> empty(loopback.context->create_sound_buffer());
    Event_counter counter;
    empty->add_event_listener("on_sfx_volume_fade_end", &counter);
    empty->set_volume(-700);
    EXPECT_EQ(empty->get_volume(), -700);
    empty->fade(-100, 1.0f);
    // Two updates of 0.5 s cover the 1 s fade, which must end even though nothing plays.
    for (int i = 0; i < 2; ++i)
        empty->update(0.5f);
    EXPECT_EQ(empty->get_volume(), -100);
    EXPECT_EQ(counter.count("on_sfx_volume_fade_end"), 1);
    empty->play();
    // Play is accepted on a buffer without samples, but nothing starts playing.
    EXPECT_FALSE(empty->is_playing());
}

TEST_F(Sound_buffers, a_sound_on_the_cameras_right_is_heard_right)
{
    // The harbour's camera: up x look is its right.
    const Vector3 look(0.0f, -0.9878771f, -0.1552378f);
    const Vector3 up(0.0f, -0.1552378f, 0.9878771f);
    // up × look is the camera's right; a sound placed 200 units (2 m) to that side or the opposite
    // one must make that channel at least four times louder than the other.
    const Vector3 right = up.cross(look);
    const Vector3 camera(160, 1050, 310);
    for (int side : {1, -1})
    {
        SCOPED_TRACE(side);
        Loaded loaded = load("audio-channel-front-left.oga", true);
        Audio_3d_listener* listener = loopback.context->get_audio_3d_listener();
        listener->set_distance_factor(0.01f);
        listener->set_position(camera);
        listener->set_orientation(look, up);
        loaded.buffer->set_min_distance(100.0f);
        loaded.buffer->set_position(camera + right * (200.0f * side));
        loaded.buffer->play();
        const std::vector<float> out = loopback.render(24000);
        const double left_level = channel_rms(out, 0, 4800, 24000);
        const double right_level = channel_rms(out, 1, 4800, 24000);
        if (side > 0)
            EXPECT_GT(right_level, 4 * left_level);
        else
            EXPECT_GT(left_level, 4 * right_level);
    }
}

TEST_F(Sound_buffers, distance_halves_the_gain_at_twice_the_minimum_and_mutes_beyond_the_maximum)
{
    // The expected ratios follow minimum distance over distance: 100/200 = 0.5 and 100/250 = 0.4,
    // while 400 lies past the 300 maximum and must give exact silence.
    const double at_one_metre = amplitude_at(Vector3(0, 100, 0));
    ASSERT_GT(at_one_metre, 0.01);
    EXPECT_NEAR(amplitude_at(Vector3(0, 200, 0)) / at_one_metre, 0.5, 0.01);
    EXPECT_EQ(amplitude_at(Vector3(0, 400, 0), 300.0f), 0.0);
    EXPECT_NEAR(amplitude_at(Vector3(0, 250, 0), 300.0f) / at_one_metre, 0.4, 0.01);
}

TEST_F(Sound_buffers, a_listener_moving_out_of_range_mutes_the_sound_and_back_in_hears_it_again)
{
    Loaded loaded = load("audio-channel-front-left.oga", true);
    Audio_3d_listener* listener = loopback.context->get_audio_3d_listener();
    listener->set_distance_factor(0.01f);
    loaded.buffer->set_min_distance(100.0f);
    loaded.buffer->set_max_distance(500.0f);
    loaded.buffer->set_position(Vector3(0, 100, 0));
    loaded.buffer->play(true);
    // The listener is now 900 units from the sound, past the 500 maximum, so the output must be
    // exactly silent.
    listener->set_position(Vector3(0, 1000, 0));
    EXPECT_EQ(channel_rms(loopback.render(9600), 0, 4800, 9600), 0.0);
    listener->set_position(Vector3(0, 0, 0));
    // Back at the origin the sound is 100 units away, inside the range again.
    EXPECT_GT(channel_rms(loopback.render(9600), 0, 4800, 9600), 0.001);
}

TEST_F(Sound_buffers, duplicates_share_the_samples_whichever_goes_first)
{
    for (bool original_first : {true, false})
    {
        SCOPED_TRACE(original_first);
        Loaded loaded = load("audio-channel-front-left.oga");
        // Ownership is released because destroy() ends each buffer here, and the unique_ptr must
        // not free it as well.
        Sound_buffer* original = loaded.buffer.release();
        Sound_buffer* copy = loopback.context->create_sound_buffer();
        // The copy shares the original's samples, so whichever of the two is destroyed first, the
        // survivor must still render the reference exactly.
        ASSERT_TRUE(copy->duplicate(original));
        EXPECT_TRUE((original_first ? original : copy)->destroy());
        Sound_buffer* survivor = original_first ? copy : original;
        survivor->play();
        const std::vector<float> out = loopback.render(4800);
        size_t mismatches = 0;
        for (size_t frame = 0; frame < 4800; ++frame)
            mismatches += std::lrint(out[2 * frame] * 32768.0f) != loaded.reference[frame];
        EXPECT_EQ(mismatches, 0u);
        EXPECT_TRUE(survivor->destroy());
    }
}

TEST_F(Sound_buffers, a_buffer_without_samples_cannot_be_duplicated)
{
    Log_capture log;
    std::unique_ptr<Sound_buffer> empty(loopback.context->create_sound_buffer());
    std::unique_ptr<Sound_buffer> copy(loopback.context->create_sound_buffer());
    // Duplicating from a buffer without samples fails, and the reason is logged.
    EXPECT_FALSE(copy->duplicate(empty.get()));
    EXPECT_TRUE(log.contains("cannot be duplicated"));
}

TEST_F(Sound_buffers, pause_keeps_the_place_and_resume_continues_with_the_loop_flag)
{
    Loaded loaded = load("bell.oga");
    const size_t length = loaded.reference.size() / loaded.channels;
    loaded.buffer->play(true);
    // 200 ms at 48 kHz before pausing, so the play position has moved off 0.
    loopback.render(9600);
    loaded.buffer->pause();
    EXPECT_TRUE(loaded.buffer->is_pause());
    EXPECT_FALSE(loaded.buffer->is_playing());
    int play = 0, write = 0;
    loaded.buffer->get_current_play_position(play, write);
    EXPECT_GT(play, 0);
    // While paused, the output is silent and the play position must not move.
    EXPECT_EQ(channel_rms(loopback.render(4800), 0, 0, 4800), 0.0);
    int still = 0;
    loaded.buffer->get_current_play_position(still, write);
    EXPECT_EQ(still, play);
    loaded.buffer->resume();
    EXPECT_FALSE(loaded.buffer->is_pause());
    // Past the sound's end (at 48 kHz) it is still playing: it loops.
    loopback.render(static_cast<int>(length * 48000 / 44100) + 4800);
    EXPECT_TRUE(loaded.buffer->is_playing());
}

TEST_F(Sound_buffers, set_current_play_position_always_rewinds)
{
    Loaded loaded = load("complete.oga");
    loaded.buffer->play();
    loopback.render(9600);
    // Whatever position is asked for, the play position is expected to go back to 0 while playback
    // continues.
    loaded.buffer->set_current_play_position(12345);
    int play = -1, write = -1;
    loaded.buffer->get_current_play_position(play, write);
    EXPECT_EQ(play, 0);
    EXPECT_TRUE(loaded.buffer->is_playing());
}

TEST_F(Sound_buffers, a_notification_armed_behind_the_cursor_fires_only_after_the_buffer_end)
{
    Loaded loaded = load("audio-channel-front-left.oga");
    Sound_buffer& buffer = *loaded.buffer;
    // The size in bytes: two per 16-bit mono sample.
    const int size = static_cast<int>(loaded.reference.size() * 2);
    buffer.play(true);
    // Half way through (the cursor counts bytes of 16-bit mono).
    loopback.render(size / 4);
    int play = 0, write = 0;
    buffer.get_current_play_position(play, write);
    ASSERT_GT(play, size / 4);
    // Armed at a byte the cursor has already passed in this cycle.
    buffer.arm_position_notify(size / 4);
    bool fired = false;
    int renders = 0;
    // Renders 10 ms at a time, at most 200 times, checking after each render whether the
    // notification fired.
    while (!fired && renders < 200)
    {
        buffer.get_current_play_position(play, write);
        const int before = play;
        loopback.render(480);
        ++renders;
        fired = buffer.check_position_notify();
        buffer.get_current_play_position(play, write);
        if (fired)
        {
            // Firing is allowed only once the cursor has wrapped, which shows as a play position
            // lower than it was before the render.
            EXPECT_LT(play, before) << "fired without wrapping";
        }
    }
    ASSERT_TRUE(fired);
    // Firing stops the looping buffer and leaves one event pending; checking again returns false.
    EXPECT_FALSE(buffer.is_playing());
    EXPECT_TRUE(buffer.can_fire_event());
    EXPECT_FALSE(buffer.check_position_notify());

    Event_counter counter;
    buffer.add_event_listener("media", &counter);
    // fire_event delivers the pending event once, typed "media" with the buffer as its target, and
    // then clears it.
    buffer.fire_event();
    EXPECT_EQ(counter.count("media"), 1);
    EXPECT_EQ(counter.targets[0], &buffer);
    EXPECT_FALSE(buffer.can_fire_event());
}

TEST_F(Sound_buffers, a_notification_armed_ahead_fires_when_the_play_passes_it)
{
    Loaded loaded = load("audio-channel-front-left.oga");
    Sound_buffer& buffer = *loaded.buffer;
    const int size = static_cast<int>(loaded.reference.size() * 2);
    buffer.play(true);
    buffer.arm_position_notify(size / 2);
    int renders = 0;
    // Up to 400 renders of 480 frames, stopping at the first check that reports the notification.
    while (!buffer.check_position_notify() && renders < 400)
    {
        loopback.render(480);
        ++renders;
    }
    int play = 0, write = 0;
    buffer.get_current_play_position(play, write);
    EXPECT_GT(play, size / 2);
    // The cursor must be past the mark by less than 1920 bytes, which bounds how late the check
    // may report it.
    EXPECT_LT(play, size / 2 + 480 * 2 * 2);
}

TEST_F(Sound_buffers, lock_and_unlock_are_refused)
{
    Log_capture log;
    Loaded loaded = load("bell.oga");
    // Both calls are refused and an assertion is logged; the volume range is reported as -10000 to
    // 0.
    EXPECT_FALSE(loaded.buffer->lock());
    EXPECT_FALSE(loaded.buffer->unlock());
    EXPECT_TRUE(log.contains("Assertion failed! (false)."));
    EXPECT_EQ(loaded.buffer->get_min_volume(), -10000);
    EXPECT_EQ(loaded.buffer->get_max_volume(), 0);
}
