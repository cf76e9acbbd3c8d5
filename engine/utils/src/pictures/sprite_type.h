#pragma once

#include <cstdint>
#include <string_view>

// The kinds of sprite a scenery draws, with the values and names that sprite
// manifests, scripts and the sprite conversion tool share. A sprite class
// derives from this, so the kinds read as Sprite::BACKGROUND_WITH_Z_BUFFER.
struct Sprite_types
{
    enum Sprite_type : int32_t
    {
        UNKNOWN = -1,
        BACKGROUND_WITH_Z_BUFFER = 0,
        BACKGROUND_WITHOUT_Z = 1,
        SPRITE_WITH_Z_BUFFER = 2,
        ALPHA_SPRITE_WITH_Z_BUFFER = 3,
        ALPHA_SPRITE_WITH_Z_VALUE = 4,
        SPRITE_WITH_Z_VALUE = 5,
        ALPHA_SPRITE_WITHOUT_Z = 6,
        SPRITE_WITHOUT_Z = 7,
        ANIMATION = 8,
    };

    // The name a manifest gives the kind ("ALPHA_SPRITE_WITHOUT_Z"); null for
    // values that name no kind (UNKNOWN included).
    static const char* sprite_type_name(int type);
    // The kind a manifest names; UNKNOWN for any other text.
    static Sprite_type sprite_type_from_name(std::string_view name);

    static bool is_background(int type) { return type == BACKGROUND_WITH_Z_BUFFER || type == BACKGROUND_WITHOUT_Z; }
    static bool sprite_type_has_alpha(int type)
    {
        return type == ALPHA_SPRITE_WITH_Z_BUFFER || type == ALPHA_SPRITE_WITH_Z_VALUE || type == ALPHA_SPRITE_WITHOUT_Z;
    }
    // The sprite kinds with a depth picture of their own; the background with
    // one is not counted.
    static bool sprite_type_has_z_buffer(int type)
    {
        return type == SPRITE_WITH_Z_BUFFER || type == ALPHA_SPRITE_WITH_Z_BUFFER;
    }
    static bool sprite_type_has_z_value(int type) { return type == ALPHA_SPRITE_WITH_Z_VALUE || type == SPRITE_WITH_Z_VALUE; }
    static bool sprite_type_has_no_z(int type) { return type == ALPHA_SPRITE_WITHOUT_Z || type == SPRITE_WITHOUT_Z; }
};
