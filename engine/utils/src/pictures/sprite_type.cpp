/*
 * Maps sprite kinds to and from their manifest names through one table ordered by the enum's
 * values.
 */
#include "pictures/sprite_type.h"

namespace {

// Indexed by the kind's value.
constexpr const char* k_names[] = {
    "BACKGROUND_WITH_Z_BUFFER", "BACKGROUND_WITHOUT_Z",   "SPRITE_WITH_Z_BUFFER",
    "ALPHA_SPRITE_WITH_Z_BUFFER", "ALPHA_SPRITE_WITH_Z_VALUE", "SPRITE_WITH_Z_VALUE",
    "ALPHA_SPRITE_WITHOUT_Z",   "SPRITE_WITHOUT_Z",       "ANIMATION",
};
// Counted from the table, so both lookups stay in step with it.
constexpr int k_kind_count = sizeof(k_names) / sizeof(k_names[0]);

} // namespace

const char* Sprite_types::sprite_type_name(int type)
{
    return type >= 0 && type < k_kind_count ? k_names[type] : nullptr;
}

Sprite_types::Sprite_type Sprite_types::sprite_type_from_name(std::string_view name)
{
    // Linear, exact and case-sensitive match.
    for (int type = 0; type < k_kind_count; ++type)
        if (name == k_names[type])
            return static_cast<Sprite_type>(type);
    return UNKNOWN;
}
