#pragma once

#include "events/event.h"
#include "math/math_types.h"

class Media_controller;
class Media_Stream;
class Sound_buffer;

// The one 3D listener of an audio context. Positions and vectors are in the
// engine's world (a left-handed frame, z up); the distance factor says how
// many metres one world unit is. Every change applies at once.
class Audio_3d_listener
{
public:
    virtual void set_position(const Vector3& position) = 0;
    virtual void set_orientation(const Vector3& front, const Vector3& top) = 0;
    virtual void set_distance_factor(float factor) = 0;
    virtual ~Audio_3d_listener() = default;
};

// The engine's audio device: opened by `init` on the default output, it owns
// the 3D listener and makes sound buffers. The game hub makes one, gives it
// the window and initialises it, and attaches its media controller. When no
// output opens, sounds still play, on a silent device at real-time pace, so
// the game keeps its timing.
//
// Destroying the context releases every sound buffer's device objects (the
// buffers then do nothing), then dispatches "on_audio_context_release" with
// the context as target.
class Audio_context : public Event_target
{
public:
    // A new context with nothing opened; the caller owns it.
    static Audio_context* create_audio_context();

    ~Audio_context() override = default;

    // Opens the device and makes the listener. A second call is refused
    // ("m_audio_3d_listener==NULL", null).
    virtual Audio_3d_listener* init() = 0;
    // The window the game draws into; only stored, before `init`.
    virtual void set_window(void* window) = 0;
    // A new, empty sound buffer of this context; the caller owns it.
    virtual Sound_buffer* create_sound_buffer() = 0;
    virtual bool is_sound_available() const = 0;
    virtual Audio_3d_listener* get_audio_3d_listener() = 0;

    // Engine only: the streams made for this context, stopped and deleted
    // with it when they are still there.
    virtual void add_stream(Media_Stream* stream) = 0;
    virtual void remove_stream(Media_Stream* stream) = 0;

    // Set by the game hub; not owned.
    Media_controller* m_media_controller = nullptr;
};
