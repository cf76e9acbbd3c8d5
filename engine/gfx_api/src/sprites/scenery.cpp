/*
 * Keeps a scene's sprites in an owning list whose order is the drawing order: the first entry must
 * be a background kind, and the others are drawn over it. Empty entries are skipped everywhere.
 * Drawing and the cover test clip to twice the render target's size, and they stretch when the
 * scene is in close-up mode. Hit queries walk the list from its end, so the sprite drawn last
 * answers first. Picture signatures and per-sprite states fold each sprite's identity, kind,
 * place, depth, enabled flag and tile data into FNV-1a digests, so a caller can compare them to
 * tell whether the picture changed.
 */
#include "sprites/scenery.h"

#include "core/assertion.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "scene/adventure_scene.h"
#include "sprites/animated_sprite.h"
#include "sprites/sprite.h"
#include "sprites/video_sprite.h"

#include <algorithm>
#include <cstring>

Scenery::Scenery(Adventure_scene* scene) : m_scene(scene) {}

Scenery::~Scenery() = default;

void Scenery::add_sprite(Sprite* sprite)
{
    m_sprites.emplace_back(sprite);
}

void Scenery::add_sprite(int index, Sprite* sprite)
{
    // A negative index names no slot. The sprite was already handed over, so it is deleted here
    // rather than kept, and the refusal is logged.
    if (index < 0)
    {
        delete sprite;
        DATA_CHECK(index >= 0);
        return;
    }
    // Growing fills the new slots with empty entries. If the index already holds a sprite, that
    // old sprite is deleted when the new one replaces it.
    if (m_sprites.size() < static_cast<size_t>(index) + 1)
        m_sprites.resize(static_cast<size_t>(index) + 1);
    m_sprites[index].reset(sprite);
}

void Scenery::insert_sprite(int index, Sprite* sprite)
{
    const int count = get_sprite_count();
    // Example with 5 sprites: index -2 gives position 3, so the sprite lands before the old fourth
    // one. Index -9 is clamped to 0, and index 7 appends.
    int position = index < 0 ? std::max(count + index, 0) : index;
    if (position >= count)
        m_sprites.emplace_back(sprite);
    else
        m_sprites.emplace(m_sprites.begin() + position, sprite);
}

Sprite* Scenery::get_sprite_at_index(int index) const
{
    return index < 0 || index >= get_sprite_count() ? nullptr : m_sprites[index].get();
}

Sprite* Scenery::get_sprite(const std::string& id) const
{
    for (const auto& sprite : m_sprites)
        if (sprite && sprite->get_id() == id)
            return sprite.get();
    return nullptr;
}

void Scenery::remove_sprite(const std::string& id)
{
    // Erasing destroys the sprite and moves every later entry down one place, so indices taken
    // before the call no longer match.
    const auto found = std::find_if(m_sprites.begin(), m_sprites.end(),
                                    [&](const std::unique_ptr<Sprite>& s) { return s && s->get_id() == id; });
    if (found != m_sprites.end())
        m_sprites.erase(found);
}

void Scenery::disable_sprite(const std::string& id)
{
    if (Sprite* sprite = get_sprite(id))
        sprite->disable();
}

void Scenery::enable_sprite(const std::string& id)
{
    if (Sprite* sprite = get_sprite(id))
        sprite->enable();
}

bool Scenery::switch_sprites(const std::string& id1, const std::string& id2)
{
    if (id1 == id2)
        return DATA_CHECK(false);
    int first = -1, second = -1;
    // The loop does not stop at a match: a later match overwrites an earlier one, so with repeated
    // ids the last sprites bearing them are swapped.
    for (int i = 0; i < get_sprite_count(); ++i)
    {
        if (!m_sprites[i])
            continue;
        if (m_sprites[i]->get_id() == id1)
            first = i;
        if (m_sprites[i]->get_id() == id2)
            second = i;
    }
    if (first < 0 || second < 0)
        return DATA_CHECK(false);
    // Swapping the owning pointers moves the sprites without copying them; every other entry keeps
    // its place.
    std::swap(m_sprites[first], m_sprites[second]);
    return true;
}

Stringvec Scenery::get_sprite_ids() const
{
    Stringvec ids;
    for (const auto& sprite : m_sprites)
        if (sprite)
            ids.push_back(sprite->get_id());
    return ids;
}

int Scenery::get_width() const
{
    // An empty first entry counts as no background and yields 0, even when later sprites exist.
    return m_sprites.empty() || !m_sprites.front() ? 0 : m_sprites.front()->get_width();
}

int Scenery::get_height() const
{
    return m_sprites.empty() || !m_sprites.front() ? 0 : m_sprites.front()->get_height();
}

void Scenery::clip_size(int& width, int& height) const
{
    // Without a hub or a render context the clip is 0 by 0, which makes covers_target return
    // false.
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    Render_context* context = hub ? hub->get_render_context() : nullptr;
    width = context ? 2 * context->get_width() : 0;
    height = context ? 2 * context->get_height() : 0;
}

bool Scenery::fit() const
{
    return m_scene && m_scene->get_close_up_mode();
}

int Scenery::render(int x, int y)
{
    int clip_width, clip_height;
    clip_size(clip_width, clip_height);
    const bool stretch = fit();
    int tiles = 0;
    for (auto iter = m_sprites.begin(); iter != m_sprites.end(); ++iter)
    {
        if (!*iter)
            continue;
        // Only the first entry is held to the background kinds; if it is of another kind, it is
        // logged and not drawn. Later entries draw whatever their kind. An empty first entry is
        // skipped before this check, so the sprite after it escapes the check.
        if (!DATA_CHECK(iter!=m_sprites.begin() || (*iter)->get_type()==Sprite::BACKGROUND_WITH_Z_BUFFER || (*iter)->get_type()==Sprite::BACKGROUND_WITHOUT_Z))
            continue;
        // Each drawn sprite overwrites the count, so the result is the last drawn sprite's count,
        // not a sum.
        tiles = (*iter)->render(x, y, clip_width, clip_height, stretch);
    }
    return tiles;
}

int Scenery::render_z_buffer(int x, int y)
{
    int clip_width, clip_height;
    clip_size(clip_width, clip_height);
    const bool stretch = fit();
    for (const auto& sprite : m_sprites)
        if (sprite)
            sprite->render_z_buffer(x, y, clip_width, clip_height, stretch);
    // No tile count is kept for the depth pass.
    return 0;
}

bool Scenery::covers_target(int x, int y, bool depth) const
{
    if (m_sprites.empty() || !m_sprites.front())
        return false;
    int clip_width, clip_height;
    clip_size(clip_width, clip_height);
    // An empty clip is refused before the sprite is asked.
    return clip_width > 0 && clip_height > 0 &&
           m_sprites.front()->covers_clip(x, y, clip_width, clip_height, fit(), depth);
}

float Scenery::get_z_value(int x, int y) const
{
    // The walk starts at the end of the list, the topmost sprite. A sprite that covers the point
    // but has no depth is passed over, so a lower sprite with depth answers instead.
    for (auto sprite = m_sprites.rbegin(); sprite != m_sprites.rend(); ++sprite)
        if (*sprite && (*sprite)->contains(x, y) && (*sprite)->has_z())
            return (*sprite)->get_z_value(x, y);
    DATA_CHECK(false);
    return 0.0f;
}

const std::string& Scenery::get_sprite_id(int x, int y) const
{
    for (auto sprite = m_sprites.rbegin(); sprite != m_sprites.rend(); ++sprite)
        if (*sprite && (*sprite)->contains(x, y))
            return (*sprite)->get_id();
    DATA_CHECK(false);
    // A member is returned so that the reference stays valid after the call.
    return m_empty_id;
}

int Scenery::get_memory_demand() const
{
    int demand = 0;
    for (const auto& sprite : m_sprites)
    {
        if (!sprite)
            continue;
        // The sprite's pixel count, which each kind multiplies by its own rate. Example: a 100 by
        // 100 z-buffered sprite gives 10000 / 2 + 2 * 10000 = 25000.
        const int a = sprite->get_width() * sprite->get_height();
        switch (sprite->get_type())
        {
        case Sprite::BACKGROUND_WITH_Z_BUFFER:
        case Sprite::SPRITE_WITH_Z_BUFFER:
            demand += a / 2 + 2 * a;
            break;
        case Sprite::BACKGROUND_WITHOUT_Z:
        case Sprite::SPRITE_WITH_Z_VALUE:
        case Sprite::SPRITE_WITHOUT_Z:
            demand += a / 2;
            break;
        case Sprite::ALPHA_SPRITE_WITH_Z_BUFFER:
            demand += 3 * a;
            break;
        case Sprite::ALPHA_SPRITE_WITH_Z_VALUE:
        case Sprite::ALPHA_SPRITE_WITHOUT_Z:
            demand += a;
            break;
        case Sprite::ANIMATION:
            // Charged at the z-buffered rate on the animated sprite's own width and height, once
            // for each frame.
            if (const Animated_sprite* animated = dynamic_cast<const Animated_sprite*>(sprite.get()))
                demand += (a / 2 + 2 * a) * animated->get_frame_count();
            break;
        default:
            // A video sprite's kind is unknown; its texture is what it takes.
            if (dynamic_cast<const Video_sprite*>(sprite.get()))
                demand += Video_sprite::k_memory_demand;
            else
                DATA_CHECK(false);
            break;
        }
    }
    return demand;
}

namespace {

// FNV-1a over 64-bit values.
struct Digest
{
    uint64_t value = 14695981039346656037ull;

    // Folds the value in one byte at a time, low byte first: each round applies an xor, then a
    // multiply by the FNV prime, eight rounds per value.
    void mix(uint64_t bits)
    {
        for (int i = 0; i < 8; ++i, bits >>= 8)
            value = (value ^ (bits & 0xFF)) * 1099511628211ull;
    }
};

uint64_t sprite_signature(const Sprite& sprite)
{
    Digest digest;
    uint32_t z_bits = 0;
    const float z = sprite.get_constant_z();
    // The depth enters by its bit pattern, copied with memcpy, so 0.0 and -0.0 give different
    // digests.
    std::memcpy(&z_bits, &z, sizeof z_bits);
    // The enabled flag goes in bit 0, the kind plus one from bit 8 and the depth bits from bit 32,
    // all packed into one 64-bit word.
    digest.mix(static_cast<uint64_t>(sprite.is_enabled()) | static_cast<uint64_t>(sprite.get_type() + 1) << 8 |
               static_cast<uint64_t>(z_bits) << 32);
    // The coordinates pass through int and then uint32, so a negative place keeps its two's
    // complement bits within its own half of the word instead of sign-extending over the other
    // half.
    digest.mix(static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int>(sprite.get_x()))) |
               static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int>(sprite.get_y()))) << 32);
    digest.mix(static_cast<uint64_t>(static_cast<uint32_t>(sprite.get_width())) |
               static_cast<uint64_t>(static_cast<uint32_t>(sprite.get_height())) << 32);
    // The picture version lets a change in a sprite's content alter the digest even when its size,
    // place and kind stay the same.
    digest.mix(static_cast<uint64_t>(sprite.get_tile_count()) | static_cast<uint64_t>(sprite.get_picture_version()) << 32);
    return digest.value;
}

} // namespace

uint64_t Scenery::get_picture_signature() const
{
    // Each sprite in list order: which one, and its own digest.
    Digest digest;
    for (const auto& sprite : m_sprites)
    {
        // The pointer value is mixed in for every entry, with empty ones as 0. Swapping, inserting
        // or emptying entries therefore changes the digest even when the sprites' own digests
        // match.
        digest.mix(reinterpret_cast<uintptr_t>(sprite.get()));
        if (sprite)
            digest.mix(sprite_signature(*sprite));
    }
    return digest.value;
}

std::vector<Scenery::Sprite_picture_state> Scenery::get_picture_states() const
{
    // One state per entry, empty entries included with a null sprite and zero extent, so the
    // vector lines up with the list indices.
    std::vector<Sprite_picture_state> states;
    states.reserve(m_sprites.size());
    for (const auto& sprite : m_sprites)
    {
        Sprite_picture_state state;
        state.sprite = sprite.get();
        if (sprite)
        {
            state.signature = sprite_signature(*sprite);
            // An animated sprite has no place of its own: it draws the
            // frame it shows.
            const Sprite* drawn = sprite.get();
            // When no frame sprite exists for the current frame, the animated sprite's own place
            // and size are used instead.
            if (const Animated_sprite* animated = dynamic_cast<const Animated_sprite*>(drawn))
                if (const Sprite* frame = animated->get_frame_sprite(animated->get_current_frame()))
                    drawn = frame;
            state.x = static_cast<int>(drawn->get_x());
            state.y = static_cast<int>(drawn->get_y());
            state.width = drawn->get_width();
            state.height = drawn->get_height();
        }
        states.push_back(state);
    }
    return states;
}
