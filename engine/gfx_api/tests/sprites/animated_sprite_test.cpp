// Animated sprites (flip-books of ordinary sprites) and video sprites.

#include "recording_render.h"
#include "scene_test_support.h"
#include "sprites/animated_sprite.h"
#include "sprites/scenery.h"
#include "sprites/video_sprite.h"
#include "time/update_group.h"

using namespace scene_test;

namespace {

class Animated_sprites : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        // Made once the hub is up; tests read the draw calls that sprites issue from it through
        // m_render.
        m_render = new Recording_render();
    }

    // "NAME.asprite" with the animation keys given and `frames` frames, frame
    // i an 8 x 8 sprite at x = 10 i.
    void add_animation(const std::string& name, int frames, const std::string& keys,
                       const std::string& type = "ANIMATION")
    {
        // The keys text is appended as is, so each key must end in a newline; the type can be
        // overridden to test refused manifests.
        add_resource(name + ".asprite", "[sprite]\ntype=" + type + "\n[animation]\nframes=" + std::to_string(frames) +
                                            "\n" + keys);
        for (int i = 0; i < frames; ++i)
        {
            char frame[16];
            // Frame i is named NAME_000i, for example "_0003" for i = 3, matching the names the
            // animation looks up.
            std::snprintf(frame, sizeof frame, "_%04d", i);
            add_resource(name + frame + ".sprite",
                         sprite_manifest("SPRITE_WITHOUT_Z", 8, 8,
                                         "offset_x=" + std::to_string(10 * i) + "\noffset_y=0\n"));
            add_resource(name + frame + ".dds", dxt1_solid(8, 8));
        }
    }

    // Committing the texture data is what makes the sprite listen for updates, so a sprite from
    // here steps on each update call.
    std::unique_ptr<Animated_sprite> load(const std::string& name, bool defer = false)
    {
        auto sprite = std::make_unique<Animated_sprite>(name + ".asprite", name, defer);
        sprite->commit_texture_data();
        return sprite;
    }

    // Dispatches through the hub, so every listening sprite advances by elapsed seconds.
    void update(float elapsed)
    {
        Update_event event(Game_hub::get_instance(), elapsed);
        Game_hub::get_instance()->dispatch_event(event);
    }

    // The frames shown after each of `count` updates.
    std::vector<int> frames_over(Animated_sprite& sprite, int count, float elapsed)
    {
        std::vector<int> shown;
        for (int i = 0; i < count; ++i)
        {
            update(elapsed);
            shown.push_back(sprite.get_current_frame());
        }
        return shown;
    }

    Recording_render* m_render = nullptr;
};

} // namespace

TEST_F(Animated_sprites, play_modes_step_through_their_frames)
{
    struct Case
    {
        const char* keys;
        float elapsed;
        std::vector<int> frames;
    };
    // With 0.25 s steps and 0.5 s frames, each frame shows twice; pingpong shows the end frame
    // twice when it turns (3, 3 and 0, 0); first 1, last 2 and start 2 alternate between 1 and 2.
    const Case cases[] = {
        {"frame_time=0.5\nloop=true\n", 0.25f, {0, 1, 1, 2, 2, 3, 3, 0, 0, 1}},
        {"frame_time=0.5\nloop=pingpong\n", 0.5f, {1, 2, 3, 3, 2, 1, 0, 0, 1, 2}},
        {"frame_time=0.5\nloop=false\n", 0.5f, {1, 2, 3, 3, 3}},
        {"frame_time=0.5\nloop=true\nfirst_frame=1\nlast_frame=2\nstart_frame=2\n", 0.5f, {1, 2, 1, 2}},
        {"frame_time=0.5\nplaying=false\n", 0.5f, {0, 0}},
    };
    // Each case writes its own animation under a new name, so a case never reads an earlier case's
    // files.
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        const std::string name = "a/case" + std::to_string(n++);
        add_animation(name, 4, c.keys);
        std::unique_ptr<Animated_sprite> sprite = load(name);
        ASSERT_TRUE(sprite->is_valid());
        EXPECT_EQ(frames_over(*sprite, static_cast<int>(c.frames.size()), c.elapsed), c.frames);
    }
}

TEST_F(Animated_sprites, forward_play_without_loop_stays_on_the_last_frame_still_playing)
{
    add_animation("a/once", 4, "frame_time=0.5\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/once");
    // Six updates at 0.5 s pass frame 3 after three steps, but without a loop key the sprite holds
    // there and still reports playing.
    frames_over(*sprite, 6, 0.5f);
    EXPECT_EQ(sprite->get_current_frame(), 3);
    EXPECT_TRUE(sprite->is_playing());
}

TEST_F(Animated_sprites, one_long_update_advances_several_frames_and_keeps_the_rest)
{
    add_animation("a/long", 4, "frame_time=0.5\nloop=true\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/long");
    // 1.75 s covers three 0.5 s frames (1.5 s), moving from 0 to 3, and the remaining 0.25 s stays
    // in the accumulator.
    update(1.75f);
    EXPECT_EQ(sprite->get_current_frame(), 3);
    EXPECT_FLOAT_EQ(sprite->get_time_accumulator(), 0.25f);
}

TEST_F(Animated_sprites, pause_stop_and_play_choose_where_to_go_on)
{
    add_animation("a/moves", 4, "frame_time=0.5\nloop=true\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/moves");
    frames_over(*sprite, 2, 0.5f);
    // After two steps the frame is 2; pause keeps it there through updates, and play resumes from
    // it.
    sprite->pause();
    EXPECT_EQ(frames_over(*sprite, 2, 0.5f), (std::vector<int>{2, 2}));
    sprite->play();
    EXPECT_EQ(sprite->get_current_frame(), 2);
    // Stop goes back to frame 0; play_backward after stop starts at the last frame and wraps from
    // 0 to 3.
    sprite->stop();
    EXPECT_EQ(sprite->get_current_frame(), 0);
    sprite->play();
    EXPECT_EQ(sprite->get_current_frame(), 0);
    sprite->stop();
    sprite->play_backward();
    EXPECT_EQ(sprite->get_current_frame(), 3);
    EXPECT_EQ(frames_over(*sprite, 4, 0.5f), (std::vector<int>{2, 1, 0, 3}));
}

TEST_F(Animated_sprites, settings_and_lengths)
{
    add_animation("a/settings", 8, "frame_time=0.25\nloop=pingpong\nfirst_frame=2\nlast_frame=5\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/settings");
    // 2.0 s is all 8 frames at 0.25 s each, not the four frames from first to last.
    EXPECT_FLOAT_EQ(sprite->get_animation_length(), 2.0f);
    EXPECT_EQ(sprite->get_frame_count(), 8);
    EXPECT_FLOAT_EQ(sprite->get_frame_time(), 0.25f);
    EXPECT_EQ(sprite->get_first_frame(), 2);
    EXPECT_EQ(sprite->get_last_frame(), 5);
    EXPECT_TRUE(sprite->is_pingpong());
    sprite->set_looping(false);
    EXPECT_FALSE(sprite->is_looping());
    EXPECT_TRUE(sprite->is_pingpong());
    sprite->set_pingpong(false);
    EXPECT_FALSE(sprite->is_pingpong());
    EXPECT_FALSE(sprite->is_looping());
    // Both -1 and 8 are outside the 8 frames; each setter refuses them and logs the failed
    // assertion, and the first frame stays 2.
    for (int frame : {-1, 8})
    {
        EXPECT_FALSE(sprite->set_first_frame(frame));
        EXPECT_FALSE(sprite->set_last_frame(frame));
        EXPECT_FALSE(sprite->set_current_frame(frame));
    }
    EXPECT_TRUE(log_contains("Assertion failed! (0 <= frame && frame < m_frames)."));
    EXPECT_EQ(sprite->get_first_frame(), 2);
    // A current frame outside first..last (2..5) is still accepted.
    EXPECT_TRUE(sprite->set_current_frame(7));
    EXPECT_EQ(sprite->get_current_frame(), 7);
}

TEST_F(Animated_sprites, draw_and_answer_through_the_frame_shown)
{
    add_animation("a/draw", 3, "frame_time=0.5\nloop=true\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/draw");
    // The animation reports no size of its own.
    EXPECT_EQ(sprite->get_width(), 0);
    EXPECT_EQ(sprite->get_height(), 0);
    sprite->set_current_frame(2);
    // Frame 2 is drawn at its offset_x of 20, so the point (21, 1) is covered and frame 0's point
    // (1, 1) is not.
    EXPECT_EQ(sprite->render(0, 0, 2048, 1536, false), 1);
    ASSERT_EQ(m_render->calls.size(), 1u);
    EXPECT_EQ(m_render->calls[0].x1, 20);
    EXPECT_TRUE(sprite->contains(21, 1));
    EXPECT_FALSE(sprite->contains(1, 1));
    EXPECT_FALSE(sprite->has_z());

    // Disabled: nothing drawn, no step; enabled again it goes on from there.
    sprite->disable();
    EXPECT_EQ(sprite->render(0, 0, 2048, 1536, false), 0);
    EXPECT_FALSE(sprite->contains(21, 1));
    // While disabled, a whole second passes without a step; once enabled again, one 0.5 s step
    // wraps frame 2 back to 0 among three frames, so the time spent disabled is not kept.
    update(1.0f);
    EXPECT_EQ(sprite->get_current_frame(), 2);
    sprite->enable();
    update(0.5f);
    EXPECT_EQ(sprite->get_current_frame(), 0);

    sprite->set_position(5, 5);
    // An animation refuses to be moved and logs a failed assertion.
    EXPECT_TRUE(log_contains("Assertion failed! (false)."));
}

TEST_F(Animated_sprites, frames_are_sprites_named_after_the_animation)
{
    add_animation("a/b", 3, "frame_time=0.2\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/b");
    ASSERT_EQ(sprite->get_frame_count(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "a/b_000" + std::to_string(i) + ".sprite";
        ASSERT_NE(sprite->get_frame_sprite(i), nullptr);
        EXPECT_EQ(sprite->get_frame_sprite(i)->get_id(), name);
        EXPECT_TRUE(sprite->get_frame_sprite(i)->is_valid());
    }
    EXPECT_EQ(sprite->get_type(), Sprite::ANIMATION);
    EXPECT_EQ(cast_to_animated_sprite(sprite.get()), sprite.get());
}

TEST_F(Animated_sprites, committed_twice_it_listens_once_and_its_scenery_counts_no_bytes)
{
    add_animation("a/twice", 4, "frame_time=0.5\nloop=true\n");
    // Deferred, so it does not listen until committed; after two commits a single 0.5 s update
    // still moves it only one frame.
    auto* sprite = new Animated_sprite("a/twice.asprite", "twice", true);
    EXPECT_FALSE(sprite->is_listening());
    sprite->commit_texture_data();
    sprite->commit_texture_data();
    EXPECT_TRUE(sprite->is_listening());
    update(0.5f);
    EXPECT_EQ(sprite->get_current_frame(), 1);
    Scenery scenery(nullptr);
    scenery.add_sprite(sprite);
    // An animation counts no bytes toward its scenery's memory demand.
    EXPECT_EQ(scenery.get_memory_demand(), 0);
}

TEST_F(Animated_sprites, broken_manifests_are_refused_and_the_sprite_left_out)
{
    struct Case
    {
        const char* name;
        int frames;
        const char* keys;
        const char* type;
        const char* logged;
    };
    // The cases are a start frame past the last of 4, a type other than ANIMATION, a zero frame
    // time, no frame time, and no frames; each logs its own message.
    const Case cases[] = {
        {"a/start", 4, "frame_time=0.5\nstart_frame=4\n", "ANIMATION", "(0 <= frame && frame < m_frames)"},
        {"a/kind", 4, "frame_time=0.5\n", "SPRITE_WITH_Z_VALUE", "Assertion failed! (false)."},
        {"a/time", 4, "frame_time=0\n", "ANIMATION", "(m_frame_time > 0)"},
        {"a/no_time", 4, "", "ANIMATION", "(manifesto.has_value(\"animation.frame_time\"))"},
        {"a/none", 0, "frame_time=0.5\n", "ANIMATION", "has no frames"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        add_animation(c.name, c.frames, c.keys, c.type);
        Animated_sprite sprite(std::string(c.name) + ".asprite", c.name);
        EXPECT_FALSE(sprite.is_valid());
        EXPECT_EQ(sprite.render(0, 0, 2048, 1536, false), 0);
        EXPECT_TRUE(log_contains(c.logged)) << c.logged;
    }
    // A frame's manifest, read as an animation, is refused.
    Animated_sprite plain("a/start_0000.sprite", "plain");
    EXPECT_FALSE(plain.is_valid());
}

TEST_F(Animated_sprites, reset_reads_the_manifest_again_and_rebuilds_changed_frames)
{
    add_animation("a/again", 2, "frame_time=0.5\nloop=true\n");
    std::unique_ptr<Animated_sprite> sprite = load("a/again");
    update(0.5f);
    // Rewrites the manifest with three frames, 0.25 s and start frame 2 but no loop key, so reset
    // must build the new frame 2 and stop looping.
    add_animation("a/again", 3, "frame_time=0.25\nstart_frame=2\n");
    EXPECT_TRUE(sprite->reset());
    EXPECT_EQ(sprite->get_frame_count(), 3);
    EXPECT_EQ(sprite->get_current_frame(), 2);
    ASSERT_NE(sprite->get_frame_sprite(2), nullptr);
    EXPECT_EQ(sprite->render(0, 0, 2048, 1536, false), 1);
    EXPECT_FALSE(sprite->is_looping());
}

TEST_F(Animated_sprites, a_video_sprite_covers_the_same_square_whatever_it_is_asked)
{
    add_resource("film.ogv", System_info::read_file(std::string(ENGINE_SOURCE_DIR) +
                                                    "/engine/sfx_api/tests/data/clips/video_420.ogv"));
    auto* video = new Video_sprite("film.ogv", "film");
    EXPECT_TRUE(video->is_valid()) << log_text();
    // Whatever position, size or flag is passed, the video draws the same solid quad from (0, 0)
    // to (2048, 2048) with its own texture and the same texture limits.
    EXPECT_EQ(video->render(5, 7, 100, 100, true), 1);
    EXPECT_EQ(video->render(-300, 0, 2048, 1536, false), 1);
    ASSERT_EQ(m_render->calls.size(), 2u);
    for (const Draw_call& call : m_render->calls)
    {
        EXPECT_EQ(call.operation, "solid");
        EXPECT_EQ(call.texture, video->get_video_texture());
        EXPECT_EQ(std::vector<int>({call.x1, call.y1, call.x2, call.y2}), std::vector<int>({0, 0, 2048, 2048}));
        EXPECT_FLOAT_EQ(call.tu2, 0.625f);
        EXPECT_FLOAT_EQ(call.tv2, 0.46875f);
    }
    // The z buffer pass draws nothing, yet any point, even far outside, reads depth 1.0.
    EXPECT_EQ(video->render_z_buffer(0, 0, 2048, 1536, false), 0);
    EXPECT_EQ(m_render->calls.size(), 2u);
    EXPECT_FLOAT_EQ(video->get_z_value(-5, 9000), 1.0f);
    EXPECT_TRUE(video->has_z());
    EXPECT_EQ(video->get_type(), Sprite::UNKNOWN);
    video->disable();
    EXPECT_EQ(video->render(0, 0, 2048, 1536, false), 0);
    Scenery scenery(nullptr);
    scenery.add_sprite(video);
    // Unlike an animation, a video adds a fixed 4 MiB to its scenery's demand.
    EXPECT_EQ(scenery.get_memory_demand(), 4 * 1024 * 1024);
}
