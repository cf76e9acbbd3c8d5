#pragma once

#include "sprites/sprite.h"

#include <string>

class Media_Stream;

// Shows a playing Ogg video: a media stream of the hub's audio context
// writes each decoded picture into the upper left corner of the sprite's
// one 1024 x 1024 texture, which the sprite draws over the scenery's square
// (0, 0)-(2048, 2048) from the texture's upper left 640 x 480 texels,
// wherever it is asked to draw. Playback starts at the next "idle" after
// construction and runs once; the last picture stays. Scripts make video
// sprites and hand them to a scenery.
//
// The frame numbers are bookkeeping for scripts; nothing reads them. The
// sprite keeps its stream: when it goes, the stream lets go of the texture
// first and is left to the media controller, which destroys it once its
// thread has ended.
class Video_sprite : public Sprite
{
public:
    static constexpr int k_texture_size = 1024;
    // What the texture takes in memory, for the scenery's estimate.
    static constexpr int k_memory_demand = k_texture_size * k_texture_size * 4;

    // Refused (logged) without a game hub or when the file cannot be played.
    Video_sprite(const std::string& resource_name, const std::string& id);
    ~Video_sprite() override;

    int get_width() const override { return 0; }
    int get_height() const override { return 0; }
    int render(int x, int y, int clip_width, int clip_height, bool fit) override;
    // Writes no depth.
    int render_z_buffer(int x, int y, int clip_width, int clip_height, bool fit) override;
    float get_z_value(int x, int y) override { return m_z_value; }
    bool has_z() const override { return true; }
    void set_position(int x, int y) override {}
    // The pictures change as the stream plays: a new version every time.
    unsigned get_picture_version() const override { return ++m_shown_version; }

    void next_frame();
    void play() { m_playing = true; }
    void play_backward()
    {
        m_backward = true;
        m_playing = true;
    }
    void pause() { m_playing = false; }
    float get_animation_length() const { return static_cast<float>(m_frames) * m_frame_time; }
    bool is_looping() const { return m_loop; }
    void set_looping(bool loop) { m_loop = loop; }
    int get_frame_count() const { return m_frames; }
    float get_frame_time() const { return m_frame_time; }
    int get_first_frame() const { return m_first_frame; }
    bool set_first_frame(int frame);
    int get_last_frame() const { return m_last_frame; }
    bool set_last_frame(int frame);
    bool set_current_frame(int frame);

    // Engine only.
    Texture* get_video_texture() const { return m_texture_tiles.empty() ? nullptr : m_texture_tiles[0].get(); }
    Media_Stream* get_stream() const { return m_stream; }

private:
    bool check_frame(int frame) const;

    int m_current_frame = 0;
    int m_frames = 0;
    float m_frame_time = 0.0f;
    bool m_loop = false;
    bool m_backward = false;
    int m_first_frame = 0;
    int m_last_frame = 0;
    bool m_playing = true;
    Media_Stream* m_stream = nullptr;
    mutable unsigned m_shown_version = 0;
};
