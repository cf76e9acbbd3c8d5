/* The audio context, its listener and sound buffers. The OpenAL classes are
 * known by name only, so that an event's target reaches scripts as the
 * object it is (a sound buffer of "media"). */
%{
#include "audio/audio_context.h"
#include "audio/openal/al_audio_context.h"
#include "audio/openal/al_sound_buffer.h"
#include "audio/sound_buffer.h"
#include "media/media_controller.h"
#include "media/media_stream.h"

#include <utility>
%}

%include <std_pair.i>
%template(Play_cursors) std::pair<int, int>;

/* Objects made for the caller are the caller's. */
%newobject Audio_context::create_audio_context;
%newobject Audio_context::create_sound_buffer;
%newobject Sound_buffer::create_sound_buffer;

/* Engine only. */
%ignore Audio_context::add_stream;
%ignore Audio_context::remove_stream;
%nodefaultctor Audio_3d_listener;
%nodefaultdtor Audio_3d_listener;

%include "audio/audio_context.h"

/* A buffer that destroyed itself is gone: its script object must not delete
 * it again. */
%typemap(ret) bool Sound_buffer::destroy %{
  if (result)
    SWIG_Python_GetSwigThis(swig_obj[0])->own = 0;
%}

%ignore Sound_buffer::get_current_play_position(int&, int&);
%ignore Sound_buffer::is_fading;
%ignore Sound_buffer::update_fade;
%ignore Sound_buffer::get_media_stream;
%ignore Sound_buffer::create_buffer;
%ignore Sound_buffer::create_stream_buffer;
%ignore Sound_buffer::get_buffer_size;
%ignore Sound_buffer::lock_write;
%ignore Sound_buffer::unlock_write;
%ignore Sound_buffer::get_bytes_played;
%ignore Sound_buffer::arm_position_notify;
%ignore Sound_buffer::get_channels;
%ignore Sound_buffer::get_sample_rate;
%ignore Sound_buffer::has_voice;
%ignore Sound_buffer::k_min_volume;
%ignore Sound_buffer::k_max_volume;
%ignore Sound_write_lock;

%include "audio/sound_buffer.h"

/* The play and write cursors, as a pair. */
%extend Sound_buffer {
    std::pair<int, int> get_current_play_position() {
        std::pair<int, int> cursors(0, 0);
        $self->get_current_play_position(cursors.first, cursors.second);
        return cursors;
    }
}

%nodefaultctor AL_Audio_context;
class AL_Audio_context : public Audio_context
{
};
%nodefaultctor AL_Sound_buffer;
class AL_Sound_buffer : public Sound_buffer
{
};
