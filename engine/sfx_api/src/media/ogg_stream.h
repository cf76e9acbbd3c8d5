#pragma once

#include "media/media_stream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Ogg_player;

// The Ogg implementation of media streams. Its decoding thread (started by
// the first `load`, at normal priority) steps the stream player every 50 ms,
// and every millisecond while it waits for the connected buffer to pass the
// end of the data; then the buffer stops and its "media" notification falls
// due. The "idle" handler starts playback after `load`, steps the player for
// the pictures when a texture is connected, and delivers the annotations.
// Every operation, the handler and the thread take the stream's guard;
// events are dispatched on the main thread only, after the guard is let go.
class Ogg_stream : public Media_Stream
{
public:
    explicit Ogg_stream(Audio_context* context);
    ~Ogg_stream() override;

    bool connect(Sound_buffer* buffer) override;
    bool connect(Texture* texture) override;
    bool load(const std::string& file) override;
    bool load_ogg(const std::string& file) override;
    bool flush(Sound_buffer* buffer, bool is_3d) override;
    void stop() override;
    bool destroy() override;
    void remove_listeners() override;
    const std::string& get_resource() override { return m_resource_name; }
    void handle_event(Event& event) override;

    void disconnect_texture() override;
    void disconnect_buffer() override;
    void destroy_now() override;

    // For tests and tools: whether the stream plays, and its time.
    bool is_playing();
    int64_t get_time_us();

private:
    void run();
    // Ends the decoding thread and waits for it.
    void end_thread();
    void show_picture();

    Audio_context* m_context;
    std::recursive_mutex m_guard;
    std::condition_variable_any m_wake;
    Texture* m_texture = nullptr;
    Sound_buffer* m_sound_buffer = nullptr;
    std::unique_ptr<Ogg_player> m_stream_player;
    std::unique_ptr<Ogg_player> m_sound_player;
    std::vector<int16_t> m_sound_samples;
    int m_sound_rate = 0;
    int m_sound_channels = 0;
    int m_load_state = 0;
    bool m_playing = false;
    bool m_end_armed = false;
    bool m_paused = false;
    bool m_closing = false;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
    std::vector<int> m_annotation_serials;
    std::vector<std::string> m_annotation_names;
    bool m_listening = false;
    // Events handed out by the "idle" handler; a destroy asked for meanwhile
    // waits until the handler is done with the stream.
    int m_dispatching = 0;
    std::string m_resource_name;
};
