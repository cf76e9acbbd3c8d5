/*
 * Turns a sprite's manifest keys into a checked Sprite_manifest and refuses any value that would
 * let the geometry arithmetic leave the bounds in sprite_layout.h. read_sprite_manifest checks the
 * keys in a fixed order, logs the first failure through DATA_CHECK or REFUSE, and returns there.
 * The two helpers only wrap the range checks with a log line that names the sprite and the key.
 * The output fields are written only after every check passes, so a refused manifest leaves
 * `sprite` as the caller had it, apart from has_enabled and enabled.
 */
#include "sprites/sprite_layout.h"

#include "config/config_file.h"
#include "core/assertion.h"

#include <cmath>

namespace {

// Accepts sides from 1 to k_largest_sprite_side (16384), so zero and negative sizes fail here as
// well as oversized ones.
bool check_side(const std::string& id, const char* key, int side)
{
    if (side >= 1 && side <= k_largest_sprite_side)
        return true;
    REFUSE("sprite", "sprite \"%s\": %s %d is outside 1..%d", id.c_str(), key, side, k_largest_sprite_side);
    return false;
}

// Works like check_side, but for offsets, using the +-2^20 bound of is_sprite_offset.
bool check_offset(const std::string& id, const char* key, int offset)
{
    if (is_sprite_offset(offset))
        return true;
    REFUSE("sprite", "sprite \"%s\": %s %d is outside -%d..%d", id.c_str(), key, offset, k_largest_sprite_offset,
           k_largest_sprite_offset);
    return false;
}

} // namespace

bool read_sprite_manifest(Config_file& manifesto, const std::string& id, Sprite_manifest& sprite)
{
    if (!DATA_CHECK(manifesto.has_value("sprite.type")))
        return false;
    // The enabled key is read before the kind is range-checked, so has_enabled and enabled are set
    // even when the manifest is then refused for its kind.
    const Sprite_types::Sprite_type type = Sprite_types::sprite_type_from_name(manifesto.get_value("sprite.type"));
    sprite.has_enabled = manifesto.has_value("sprite.enabled");
    if (sprite.has_enabled)
        sprite.enabled = manifesto.get_value_bool("sprite.enabled");
    // Relies on the valid kinds forming one unbroken run of the enumeration, from
    // BACKGROUND_WITH_Z_BUFFER to SPRITE_WITHOUT_Z; anything else the name maps to is refused.
    if (type < Sprite_types::BACKGROUND_WITH_Z_BUFFER || type > Sprite_types::SPRITE_WITHOUT_Z)
        return DATA_CHECK(false);
    if (!DATA_CHECK(manifesto.has_value("sprite.width")) || !DATA_CHECK(manifesto.has_value("sprite.height")))
        return false;
    const int width = manifesto.get_value_int("sprite.width");
    const int height = manifesto.get_value_int("sprite.height");
    if (!check_side(id, "width", width) || !check_side(id, "height", height))
        return false;
    int offset_x = 0, offset_y = 0;
    // Backgrounds always sit at offset (0, 0) and need no offset keys; every other kind must give
    // both.
    if (!Sprite_types::is_background(type))
    {
        if (!DATA_CHECK(manifesto.has_value("sprite.offset_x")) || !DATA_CHECK(manifesto.has_value("sprite.offset_y")))
            return false;
        offset_x = manifesto.get_value_int("sprite.offset_x");
        offset_y = manifesto.get_value_int("sprite.offset_y");
        if (!check_offset(id, "offset_x", offset_x) || !check_offset(id, "offset_y", offset_y))
            return false;
    }
    // Starts from the caller's value, so kinds with neither rule keep what the struct held (0 for
    // a fresh Sprite_manifest).
    float z_value = sprite.z_value;
    // A background without a depth picture is drawn at the far end, 1.
    if (type == Sprite_types::BACKGROUND_WITHOUT_Z)
        z_value = 1.0f;
    else if (Sprite_types::sprite_type_has_z_value(type))
    {
        if (!DATA_CHECK(manifesto.has_value("sprite.z_value")))
            return false;
        z_value = manifesto.get_value_float("sprite.z_value");
        // 0 is the near end of the depth range, 1 the far end.
        if (!(z_value >= 0.0f && z_value <= 1.0f))
        {
            REFUSE("sprite", "sprite \"%s\": z_value %g is outside 0..1", id.c_str(), static_cast<double>(z_value));
            return false;
        }
    }
    sprite.type = type;
    sprite.width = width;
    sprite.height = height;
    sprite.offset_x = offset_x;
    sprite.offset_y = offset_y;
    sprite.z_value = z_value;
    return true;
}
