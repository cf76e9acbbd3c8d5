/* The media controller and media streams. Streams belong to the engine (to
 * their sound buffer, or to themselves until destroy): scripts never own
 * them. A sound added to the controller becomes the controller's. */
%{
#include "media/media_controller.h"
#include "media/media_stream.h"
#include "media/ogg_stream.h"
%}

/* Textures come from _gfx_api; objects cross through the shared type table. */
class Texture;

/* The listener's handler as any other call (scripts may hand it events). */
%exception Media_controller::handle_event %{
  {
    Script_call_scope script_call;
    try {
      $action
    } catch (const std::exception& error) {
      script_call.fail(error.what());
      SWIG_fail;
    }
    if (!script_call.finish())
      SWIG_fail;
  }
%}

%newobject Media_controller::create_media_controller;
%ignore Media_controller::destroy_stream_later;
%ignore Media_controller::forget_stream;
%ignore Media_controller::get_audio_context;
%apply SWIGTYPE* DISOWN { Sound_buffer* added };
%include "media/media_controller.h"
%clear Sound_buffer* added;

%ignore Media_Stream::disconnect_texture;
%ignore Media_Stream::disconnect_buffer;
%ignore Media_Stream::destroy_now;
%ignore Media_Stream::handle_event;
%include "media/media_stream.h"

%nodefaultctor Ogg_stream;
%nodefaultdtor Ogg_stream;
class Ogg_stream : public Media_Stream
{
};
