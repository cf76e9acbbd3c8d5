#pragma once

#include "events/event.h"
#include "sprites/sprite.h"

#include <memory>
#include <string>
#include <vector>

// A flip-book: frame i is the ordinary sprite "NAME_%04d.sprite" of the
// animated sprite NAME.asprite, and the animated sprite draws and answers
// queries through the frame it shows. It steps through a range of frames at
// a fixed frame time on the game hub's "update" events (game time, so it
// stands still while the game is paused): forward or backward, once, in a
// loop or back and forth ("pingpong"), and can be paused and stopped.
//
// The manifest ("[sprite] type=ANIMATION", "[animation] frames, frame_time",
// optional loop, first_frame, last_frame, start_frame, playing and
// "[sprite] enabled") is checked: a sprite whose manifest fails a check, or
// that has no frames, is logged and left invalid, and the scene loader
// leaves it out. Frame numbers outside the frames are refused.
//
// Building with deferred commit reads only resources (the load worker);
// commit_texture_data commits the frames and registers the sprite with the
// hub for "update", once.
class Animated_sprite : public Sprite, public Event_listener
{
public:
    Animated_sprite(const std::string& resource_name, const std::string& id, bool defer_commit = false);
    ~Animated_sprite() override;

    int get_width() const override { return 0; }
    int get_height() const override { return 0; }
    int render(int x, int y, int clip_width, int clip_height, bool fit) override;
    int render_z_buffer(int x, int y, int clip_width, int clip_height, bool fit) override;
    float get_z_value(int x, int y) override;
    bool contains(int x, int y) override;
    bool has_z() const override;
    // An animated sprite has no position of its own: refused.
    void set_position(int x, int y) override;
    // Reads the manifest again (playback restarts from its settings); with
    // `reload` the frames too. A changed frame count rebuilds the frames.
    bool reset(bool reload = false) override;
    void commit_texture_data() override;
    unsigned get_picture_version() const override;

    // Advances on "update" while playing.
    void handle_event(Event& event) override;

    // One step in the direction of play.
    void next_frame();
    void play();
    void play_backward();
    void pause();
    void stop();
    bool is_looping() const { return m_loop; }
    void set_looping(bool loop) { m_loop = loop; }
    bool is_pingpong() const { return m_pingpong; }
    // Also switches looping on or off.
    void set_pingpong(bool pingpong);
    bool set_first_frame(int frame);
    bool set_last_frame(int frame);
    bool set_current_frame(int frame);
    // Seconds for all frames, whatever the range.
    float get_animation_length() const { return static_cast<float>(m_frames) * m_frame_time; }
    int get_frame_count() const { return m_frames; }
    float get_frame_time() const { return m_frame_time; }
    int get_first_frame() const { return m_first_frame; }
    int get_last_frame() const { return m_last_frame; }

    // Engine only.
    int get_current_frame() const { return m_current_frame; }
    bool is_playing() const { return m_playing; }
    bool is_playing_backward() const { return m_playing_backward; }
    bool is_listening() const { return m_listening; }
    float get_time_accumulator() const { return m_time_accumulator; }
    const Sprite* get_frame_sprite(int frame) const;

private:
    bool read_manifest();
    void create_frames(bool defer);
    bool check_frame(int frame) const;
    // The frame shown; null while disabled or without frames.
    Sprite* shown() const;

    int m_current_frame = 0;
    int m_frames = 0;
    float m_time_accumulator = 0.0f;
    float m_frame_time = 0.0f;
    bool m_loop = false;
    bool m_pingpong = false;
    bool m_playing_backward = false;
    int m_first_frame = 0;
    int m_last_frame = 0;
    bool m_playing = true;
    bool m_paused = false;
    bool m_listening = false;
    std::vector<std::unique_ptr<Sprite>> m_frame_sprites;
};

// The sprite as an animated sprite when its kind is ANIMATION, else null.
Animated_sprite* cast_to_animated_sprite(Sprite* sprite);
