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

/* A sprite added to a scenery belongs to the scenery. */
%apply SWIGTYPE* DISOWN { Sprite* sprite };
%include "sprites/scenery.h"
%clear Sprite* sprite;
