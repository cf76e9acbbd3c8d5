#pragma once

#include "events/event.h"

#include <list>
#include <map>
#include <string>
#include <vector>

class Audio_context;
class Media_Stream;
class Sound_buffer;

// The game's registry of playing sounds and streams: it hands out ids,
// advances fades every game step, turns finished plays into "media" events
// (on "idle"), restores volumes when the application is activated again
// ("app_activated"), and destroys removed sounds once their streams let go.
//
// Sounds added are the controller's: removed, they are destroyed by a later
// update; left when the controller goes, they are destroyed with it (which
// waits for their streams' threads). Streams added are only listed.
class Media_controller : public Event_target, public Event_listener
{
public:
    // Numbers of the next ids; shared by all controllers.
    static int m_next_sound_id;
    static int m_next_stream_id;

    // Listens to "app_activated" on the hub's render context and to "idle"
    // on the hub, when there is a hub.
    explicit Media_controller(Audio_context* context);
    ~Media_controller() override;

    Media_controller(const Media_controller&) = delete;
    Media_controller& operator=(const Media_controller&) = delete;

    static Media_controller* create_media_controller(Audio_context* context);

    // A stream of the controller's context that has loaded the file; not
    // registered. The form with a flag does nothing and answers null.
    Media_Stream* load_media_file(const std::string& file);
    Media_Stream* load_media_file(const std::string& file, bool flag);
    // Decodes the whole file into the buffer (a static buffer, 3D or not).
    // Answers an empty string.
    std::string load_sound(const std::string& file, Sound_buffer* buffer, bool is_3d);
    // Registers the buffer under a new id "sound_N" and takes it over.
    // Refused for none; a buffer registered already keeps its id, which is
    // answered.
    std::string add_sound(Sound_buffer* added);
    std::string add_stream(Media_Stream* stream);
    Sound_buffer* get_sound(const std::string& id);
    void remove_sound(const std::string& id);
    void remove_stream(const std::string& id);
    // Every game step: restores volumes while re-activated, destroys the
    // removed sounds that let go, advances every sound.
    void update(float elapsed);
    void handle_event(Event& event) override;

    // 100 percent is volume 0, 10 percent -3333, 0.1 percent and below the
    // minimum; the result lies between `min` and `max`.
    static int percent_to_volume(float percent, int min, int max);
    // The inverse: 10 ^ (volume x 0.0003) x 100.
    static float volume_2_percent(int volume);

    // Engine only: a stream the controller destroys once its thread lets go
    // (a video sprite's, when the sprite goes).
    void destroy_stream_later(Media_Stream* stream);
    // Engine only: the stream is being deleted.
    void forget_stream(Media_Stream* stream);
    Audio_context* get_audio_context() const { return m_audio_context; }

private:
    void restore_volumes();
    void listen(bool on);

    std::map<std::string, Sound_buffer*> m_sounds;
    std::map<std::string, Media_Stream*> m_streams;
    std::list<Sound_buffer*> m_removed_sounds;
    std::list<Media_Stream*> m_removed_streams;
    Audio_context* m_audio_context;
    float m_reactivation_time = -1.0f;
    bool m_listening = false;
};
