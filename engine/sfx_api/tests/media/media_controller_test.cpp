// The media controller: ids, the volume scale, registration, removal and
// the events it hands out.

#include "audio/sound_buffer.h"
#include "event_counter.h"
#include "log_capture.h"
#include "media/media_controller.h"
#include "media/ogg_stream.h"
#include "sfx_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Each test gets a fresh registry and loopback context, built in this order and torn down in
// reverse, so the context goes before the resource providers are removed.
class Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The id counters are static and shared by every controller, so without this reset the ids
        // expected below would depend on which tests ran earlier.
        Media_controller::m_next_sound_id = 0;
        Media_controller::m_next_stream_id = 0;
    }

    Sound_registry registry;
    Loopback loopback;
};

} // namespace

TEST_F(Controller, counts_sound_and_stream_ids_separately_from_zero)
{
    Media_controller controller(loopback.context.get());
    EXPECT_EQ(controller.add_sound(loopback.context->create_sound_buffer()), "sound_0");
    EXPECT_EQ(controller.add_sound(loopback.context->create_sound_buffer()), "sound_1");
    Media_Stream* stream = Media_Stream::create_media_stream(loopback.context.get());
    // Streams have their own counter, so the first stream is stream_0 even after two sounds took
    // sound_0 and sound_1.
    EXPECT_EQ(controller.add_stream(stream), "stream_0");
    EXPECT_EQ(Media_controller::m_next_sound_id, 2);
    EXPECT_EQ(Media_controller::m_next_stream_id, 1);
    // The controller lets go of the stream first; only then does the test destroy it and expect
    // destroy to report success.
    controller.remove_stream("stream_0");
    EXPECT_TRUE(stream->destroy());
}

TEST_F(Controller, percent_and_volume_convert_both_ways)
{
    struct Case
    {
        float percent;
        int volume;
    };
    // Over the range -10000..0 each tenfold drop in percent lowers the volume by a third of the
    // range: 100 gives 0, 10 gives -3333, 1 gives -6666 and 0.1 gives -9999. 50 gives -1003, about
    // 0.301 of a third. Results are clamped to the range: 0.05 and 0 end at -10000, and 200 stays
    // at 0.
    const Case cases[] = {{100, 0}, {10, -3333}, {50, -1003}, {1, -6666}, {0.1f, -9999}, {0.05f, -10000},
                          {0, -10000}, {200, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Media_controller::percent_to_volume(c.percent, -10000, 0), c.volume) << c.percent;
    // With a floor of -2000, the -3333 that 10 percent maps to is clamped up to -2000.
    EXPECT_EQ(Media_controller::percent_to_volume(10, -2000, 0), -2000);
    EXPECT_FLOAT_EQ(Media_controller::volume_2_percent(0), 100.0f);
    EXPECT_NEAR(Media_controller::volume_2_percent(-3333), 10.0f, 0.01f);
    // The reverse scale takes no range: -2000 is 0.6 of a decade below full, and 10^-0.6 of 100
    // gives about 25.12.
    EXPECT_NEAR(Media_controller::volume_2_percent(-2000), 25.12f, 0.01f);
}

TEST_F(Controller, refuses_none_and_answers_the_id_of_a_sound_added_twice)
{
    Log_capture log;
    Media_controller controller(loopback.context.get());
    // A null buffer gets an empty id and a logged assertion, and it uses up no id, which is why
    // the counter below is only 1.
    EXPECT_EQ(controller.add_sound(nullptr), "");
    EXPECT_TRUE(log.contains("Assertion failed! (buffer)."));
    Sound_buffer* buffer = loopback.context->create_sound_buffer();
    const std::string id = controller.add_sound(buffer);
    // Adding the same buffer again does not register it twice: the first id comes back and the
    // duplicate is logged.
    EXPECT_EQ(controller.add_sound(buffer), id);
    EXPECT_TRUE(log.contains("registered already as " + id));
    EXPECT_EQ(Media_controller::m_next_sound_id, 1);
    // An id that was never handed out gives nullptr rather than a failure.
    EXPECT_EQ(controller.get_sound("sound_7"), nullptr);
}

TEST_F(Controller, a_removed_sound_waits_for_its_streams_thread)
{
    Media_controller controller(loopback.context.get());
    Sound_buffer* buffer = loopback.context->create_sound_buffer();
    auto* stream = static_cast<Ogg_stream*>(Media_Stream::create_media_stream(loopback.context.get()));
    stream->connect(buffer);
    ASSERT_TRUE(stream->load("complete.oga"));
    const std::string id = controller.add_sound(buffer);
    controller.remove_sound(id);
    EXPECT_EQ(controller.get_sound(id), nullptr);
    // The first update asks the thread to end; the buffer and its stream go
    // at an update after it has.
    controller.update(0.02f);
    EXPECT_TRUE(loopback.context->has_member(stream));
    // The test polls up to 100 times, 2 ms apart, so the stream's thread has roughly 200 ms to
    // finish before the last check fails.
    for (int tries = 0; tries < 100 && loopback.context->has_member(stream); ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        controller.update(0.02f);
    }
    EXPECT_FALSE(loopback.context->has_member(stream));
}

TEST_F(Controller, idle_hands_out_due_media_events_once_and_activation_restores_volumes)
{
    Media_controller controller(loopback.context.get());
    Sound_buffer* buffer = loopback.context->create_sound_buffer();
    // A separate temporary controller only loads bell.oga into the buffer and is destroyed at the
    // end of this statement. The buffer is then registered with the controller under test.
    Media_controller(loopback.context.get()).load_sound("bell.oga", buffer, false);
    controller.add_sound(buffer);
    Event_counter counter;
    buffer->add_event_listener("media", &counter);
    buffer->play();
    buffer->arm_position_notify(1000);
    // Rendering goes on in 480-frame blocks until the buffer reports that the armed position has
    // been reached, so a media event is due before the first idle.
    while (!buffer->check_position_notify())
        loopback.render(480);
    Event idle("idle", nullptr);
    controller.handle_event(idle);
    // The second idle must not hand out the same due event again.
    controller.handle_event(idle);
    EXPECT_EQ(counter.count("media"), 1);

    buffer->set_volume(-1200);
    // Volume -1200 is set and then muted. Activation must bring back audible output and report
    // -1200 again, not the muted level.
    buffer->mute_volume();
    buffer->play(true);
    Event activated("app_activated", nullptr);
    controller.handle_event(activated);
    // Left-channel RMS over frames 480 to 4800 of the render; the first 480 frames are skipped.
    EXPECT_GT(channel_rms(loopback.render(4800), 0, 480, 4800), 0.001);
    EXPECT_EQ(buffer->get_volume(), -1200);
}

TEST_F(Controller, going_destroys_its_sounds_with_their_streams)
{
    Event_counter released;
    {
        Media_controller controller(loopback.context.get());
        for (const char* file : {"complete.oga", "service-login.oga"})
        {
            Sound_buffer* buffer = loopback.context->create_sound_buffer();
            Media_Stream* stream = Media_Stream::create_media_stream(loopback.context.get());
            stream->connect(buffer);
            stream->load(file);
            Event idle("idle", nullptr);
            stream->handle_event(idle);
            controller.add_sound(buffer);
        }
        // The 60 ms pause lets both streams' threads get going before the controller goes out of
        // scope and has to destroy sounds whose streams are still decoding.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    // The listener is attached only after the controller is gone. Resetting the context must then
    // announce its release exactly once.
    loopback.context->add_event_listener("on_audio_context_release", &released);
    loopback.context.reset();
    EXPECT_EQ(released.count("on_audio_context_release"), 1);
}
