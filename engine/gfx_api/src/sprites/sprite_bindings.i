/* Sprites and sceneries. */
%{
#include "sprites/scenery.h"
#include "sprites/sprite.h"
%}

/* Sprite kinds as module constants Sprite_NAME, and the kind predicates as
 * functions of Sprite. */
%constant int Sprite_UNKNOWN = Sprite_types::UNKNOWN;
%constant int Sprite_BACKGROUND_WITH_Z_BUFFER = Sprite_types::BACKGROUND_WITH_Z_BUFFER;
%constant int Sprite_BACKGROUND_WITHOUT_Z = Sprite_types::BACKGROUND_WITHOUT_Z;
%constant int Sprite_SPRITE_WITH_Z_BUFFER = Sprite_types::SPRITE_WITH_Z_BUFFER;
%constant int Sprite_ALPHA_SPRITE_WITH_Z_BUFFER = Sprite_types::ALPHA_SPRITE_WITH_Z_BUFFER;
%constant int Sprite_ALPHA_SPRITE_WITH_Z_VALUE = Sprite_types::ALPHA_SPRITE_WITH_Z_VALUE;
%constant int Sprite_SPRITE_WITH_Z_VALUE = Sprite_types::SPRITE_WITH_Z_VALUE;
%constant int Sprite_ALPHA_SPRITE_WITHOUT_Z = Sprite_types::ALPHA_SPRITE_WITHOUT_Z;
%constant int Sprite_SPRITE_WITHOUT_Z = Sprite_types::SPRITE_WITHOUT_Z;
%constant int Sprite_ANIMATION = Sprite_types::ANIMATION;

/* The kinds' base is a plain holder of the enumeration and predicates,
 * wrapped through the constants and functions above and below. */
%warnfilter(401) Sprite;
%{
typedef Sprite_types::Sprite_type Sprite_type;
%}
typedef int Sprite_type;
%refusing_constructor(Sprite)
%ignore Sprite::Pending_picture;
%ignore Sprite::get_texture_tile;
%ignore Sprite::get_z_buffer_tile;
%include "sprites/sprite.h"
%extend Sprite {
    static bool is_background(int type) { return Sprite_types::is_background(type); }
    static bool sprite_type_has_alpha(int type) { return Sprite_types::sprite_type_has_alpha(type); }
    static bool sprite_type_has_z_buffer(int type) { return Sprite_types::sprite_type_has_z_buffer(type); }
    static bool sprite_type_has_z_value(int type) { return Sprite_types::sprite_type_has_z_value(type); }
    static bool sprite_type_has_no_z(int type) { return Sprite_types::sprite_type_has_no_z(type); }
}

/* A sprite added to a scenery belongs to the scenery. What decides the
 * picture is the renderer's business. */
%ignore Scenery::get_picture_signature;
%ignore Scenery::Sprite_picture_state;
%ignore Scenery::get_picture_states;
%apply SWIGTYPE* DISOWN { Sprite* sprite };
%include "sprites/scenery.h"
%clear Sprite* sprite;

/* Animated sprites. The hub's "update" reaches them through the engine;
 * scripts play, step and set them. There is no getter of the frame shown. */
%{
#include "sprites/animated_sprite.h"
#include "sprites/video_sprite.h"
%}
%refusing_constructor(Animated_sprite)
%ignore Animated_sprite::handle_event;
%ignore Animated_sprite::get_picture_version;
%ignore Animated_sprite::get_current_frame;
%ignore Animated_sprite::is_playing;
%ignore Animated_sprite::is_playing_backward;
%ignore Animated_sprite::is_listening;
%ignore Animated_sprite::get_time_accumulator;
%ignore Animated_sprite::get_frame_sprite;
/* The script object handed in gives up the sprite; the one returned does
 * not take it (a scenery's sprites stay the scenery's). */
%apply SWIGTYPE* DISOWN { Sprite* cast_sprite };
Animated_sprite* cast_to_animated_sprite(Sprite* cast_sprite);
%clear Sprite* cast_sprite;
%ignore cast_to_animated_sprite;
%include "sprites/animated_sprite.h"

/* Video sprites: made by scripts, handed to a scenery. */
%refusing_constructor(Video_sprite)
%ignore Video_sprite::k_texture_size;
%ignore Video_sprite::k_memory_demand;
%ignore Video_sprite::get_picture_version;
%ignore Video_sprite::get_video_texture;
%ignore Video_sprite::get_stream;
%include "sprites/video_sprite.h"
/* Hit tests are the base's, under the video sprite's name too. */
%extend Video_sprite {
    bool contains(int x, int y) { return $self->Sprite::contains(x, y); }
}
