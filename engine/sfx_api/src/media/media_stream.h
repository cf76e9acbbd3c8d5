#pragma once

#include "events/event.h"

#include <string>

class Audio_context;
class Sound_buffer;
class Texture;

// A media file read from the resources, either decoded whole into a static
// sound buffer (load_ogg, then flush) or played continuously (load): a
// decoding thread streams its audio into a ring in a connected sound buffer
// and decodes its pictures, which the "idle" handler writes into a
// connected texture. Timed annotations of the file arrive as "annotation"
// events; the end of a video as "media" (target: the stream).
//
// Streams belong to the engine: a stream connected to a sound buffer goes
// with the buffer's destroy, others with their own destroy, and whatever is
// left when the audio context goes is stopped and deleted with it.
class Media_Stream : public Event_listener, public Event_target
{
public:
    // A new stream of the context (an Ogg stream), listening to "idle".
    static Media_Stream* create_media_stream(Audio_context* context);

    ~Media_Stream() override = default;

    // The buffer the stream plays into; connect it before `load`.
    virtual bool connect(Sound_buffer* buffer) = 0;
    // The texture the pictures go to (their upper left corner).
    virtual bool connect(Texture* texture) = 0;
    // Opens the file for playing; playback starts at the next "idle".
    virtual bool load(const std::string& file) = 0;
    // Decodes all of the file's audio into memory.
    virtual bool load_ogg(const std::string& file) = 0;
    // Makes the buffer a static buffer holding all the audio decoded by
    // load_ogg.
    virtual bool flush(Sound_buffer* buffer, bool is_3d) = 0;
    virtual void stop() = 0;
    // Stops listening and, once the decoding thread has finished, deletes
    // the stream (true). While the thread still runs it is asked to end and
    // the answer is false: the caller tries again later. Never blocks.
    virtual bool destroy() = 0;
    // Stops listening to "idle" (once).
    virtual void remove_listeners() = 0;
    virtual const std::string& get_resource() = 0;

    // Engine only: forgets the texture (its owner is about to delete it).
    virtual void disconnect_texture() = 0;
    // Engine only: the buffer is being deleted; the stream stops feeding it.
    virtual void disconnect_buffer() = 0;
    // Engine only: ends the decoding thread, waiting for it, and deletes the
    // stream.
    virtual void destroy_now() = 0;
};
