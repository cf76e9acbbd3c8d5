/*
 * Draws the current adventure scene into off-screen targets twice the window's size, then composes
 * them onto the back buffer. render_frame runs render_scene_passes, unless only the layers are
 * drawn, and then compose. render_scene_passes compares a Picture_key and the scenery's sprite
 * states with those last drawn. From that it either skips the colour pass, mends one changed
 * rectangle, takes the character-only path or redraws the colour target, and it redraws the depth
 * image only for frames that read it. render_context_reset throws away every target and cached
 * state and builds them again; the constructor runs it before the first frame.
 */
#include "tolbek_render.h"

#include "core/assertion.h"
#include "device/gpu_buffer.h"
#include "device/texture.h"
#include "hub/game_hub.h"
#include "render/osd.h"
#include "render/render_group.h"
#include "render/texture_layer.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/scenery.h"

namespace {

// Null before the hub exists, without a scene manager, or when the current scene is not an
// Adventure_scene; the update, the passes and compose all read the scene through this.
Adventure_scene* current_scene()
{
    if (!Game_hub::is_initialized())
        return nullptr;
    Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
    return manager ? dynamic_cast<Adventure_scene*>(manager->get_current_scene()) : nullptr;
}

} // namespace

Tolbek_render* Tolbek_render::init_instance(bool plugin)
{
    Game_hub* hub = Game_hub::get_instance();
    // DATA_CHECK refuses a second instance while Adventure_render already has one; null is
    // returned then, as it is without a hub.
    if (!hub || !DATA_CHECK(!Adventure_render::has_instance()))
        return nullptr;
    return new Tolbek_render(hub->get_render_context(), plugin);
}

Tolbek_render* Tolbek_render::get_tolbek_instance()
{
    // Null when there is no Adventure_render instance or it is of another class.
    return dynamic_cast<Tolbek_render*>(Adventure_render::get_instance());
}

Tolbek_render::Tolbek_render(Render_context* render_context, bool plugin)
    : Adventure_render(render_context), m_plugin(plugin)
{
    // May be null; compose then draws no scene picture, only the OSD and the layers.
    m_anti_aliasing = m_render_context->get_effect("anti_aliasing");
    // The targets are made here, before the charset and the frame renderer are registered, so the
    // first frame finds them.
    render_context_reset();
    OSD::set_charset(get_charset());
    m_render_context->set_frame_renderer(this);
}

Tolbek_render::~Tolbek_render()
{
    // Unregistered first so the context keeps no pointer to this object; the OSD charset is
    // cleared only while it is still this renderer's.
    m_render_context->set_frame_renderer(nullptr);
    if (OSD::get_charset() == get_charset())
        OSD::set_charset(nullptr);
}

void Tolbek_render::render_context_reset()
{
    // New textures hold nothing, so every cached validity flag is dropped: the next frame's key
    // comparison fails and the depth image and kept picture are drawn whole.
    m_picture_valid = false;
    m_depth_image_valid = false;
    m_colour_target.reset();
    m_depth_image.reset();
    m_depth_buffer.reset();
    m_kept_picture.reset();
    m_kept_valid = false;
    // Each side is doubled; a 100 x 100 window gives 200 x 200 targets, which compose samples back
    // down to the window.
    const int width = 2 * m_render_context->get_width();
    const int height = 2 * m_render_context->get_height();
    m_colour_target.reset(
        m_render_context->create_texture(width, height, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET));
    m_depth_image.reset(m_render_context->create_texture(width, height, TF_R5G6B5, Render_context::CTF_RENDER_TARGET));
    // Allowed to fail (null on failure); without it render_scene_passes never takes the
    // character-frame path.
    m_kept_picture.reset(m_render_context->create_texture(width, height, TF_X8R8G8B8,
                                                          Render_context::CTF_RENDER_TARGET |
                                                              Render_context::CTF_NULL_ON_FAILURE));
    // The depth buffer is made to match the colour target, so it exists only when that target
    // does.
    if (m_colour_target)
        m_depth_buffer.reset(
            m_render_context->create_depth_buffer(Render_context::CDB_24BIT_8BITSTENCIL, m_colour_target.get()));
    // The solid effect reads the depth image as its extra z-buffer, so after each reset it must be
    // handed the new texture.
    if (Effect* solid = m_render_context->get_effect("adventure_solid_dl"))
        solid->set_texture(solid->get_parameter_handle("g_extra_zbuffer"), m_depth_image.get());
    Adventure_render::render_context_reset();
}

void Tolbek_render::update(float elapsed)
{
    if (Adventure_scene* scene = current_scene())
        scene->update(elapsed);
}

void Tolbek_render::render()
{
    render_frame(true);
}

void Tolbek_render::render_frame(bool with_texture_layers)
{
    // With only the layers on, the colour target keeps the last scene picture and compose scales
    // that again.
    if (!m_only_layers)
        render_scene_passes();
    compose(with_texture_layers);
}

void Tolbek_render::render_scene_passes()
{
    Adventure_scene* scene = current_scene();

    // A scene whose scenery has not changed since the last frame keeps its
    // depth image, and its colour picture too unless something besides the
    // scenery is drawn over it (then every frame draws it anew).
    Picture_key key;
    if (scene)
    {
        key.scene = scene;
        key.scenery = scene->has_scenery() ? scene->get_scenery() : nullptr;
        // The signature stands for changes of the scenery's picture that keep the same scenery
        // object; 0 without scenery.
        key.signature = key.scenery ? scene->get_scenery()->get_picture_signature() : 0;
        key.offset_x = scene->get_scenery_offset_x();
        key.offset_y = scene->get_scenery_offset_y();
        key.close_up = scene->get_close_up_mode();
    }
    Render_group* group = Game_hub::is_initialized() ? Game_hub::get_instance()->get_render_group() : nullptr;
    // What may draw anywhere: then the whole picture is drawn anew.
    const bool drawn_anywhere = is_height_map_render() || is_collision_map_render() ||
                                is_character_path_render() || (group && !group->get_items().empty()) ||
                                (get_shadow_render() && scene_cloud_draws(scene));
    const bool characters = scene && scene->get_char_count() > 0;
    const bool more_than_scenery = drawn_anywhere || characters;
    // True on the first frame after a reset, and whenever the scene, scenery, signature, offset or
    // close-up mode differs from what the targets hold.
    const bool scenery_changed = !m_picture_valid || key != m_drawn_key;
    std::vector<Scenery::Sprite_picture_state> states;
    // The per-sprite states are gathered only with scenery; scenery_change compares them index by
    // index with m_drawn_states.
    if (key.scenery)
        states = scene->get_scenery()->get_picture_states();
    Rect change;
    bool everything = true;
    if (scenery_changed)
    {
        // An animation's new frame changes a small part of the picture: the
        // kept pictures are mended there rather than drawn anew.
        change = scenery_change(key, states);
        const Rect whole = whole_target();
        // With a 200 x 200 target, a sprite changing within (40,40)-(80,80) leaves this false, so
        // only that rectangle is queued; a change covering the target drops the depth image and
        // kept picture for a whole redraw instead.
        everything = change.x0 <= 0 && change.y0 <= 0 && change.x1 >= whole.x1 && change.y1 >= whole.y1;
        if (everything)
            m_depth_image_valid = m_kept_valid = false;
        // Changes pile up while no frame reads the depth image or the kept picture, so a later
        // frame mends all of them in one pass.
        m_depth_change.add(change);
        m_kept_change.add(change);
    }
    if (more_than_scenery || m_show_depth_image)
    {
        if (!m_depth_image_valid)
            render_depth_image(scene);
        else if (!m_depth_change.empty())
            render_depth_image(scene, &m_depth_change);
        m_depth_image_valid = true;
        m_depth_change = Rect();
    }
    // The colour target still holds the right picture: the scenery is unchanged and neither this
    // frame nor the last drew over it.
    if (!scenery_changed && !more_than_scenery && !m_drew_more_than_scenery)
        return;
    // The colour target holds the last scenery alone: only the change is
    // drawn anew.
    const bool mend = !everything && !more_than_scenery && !m_drew_more_than_scenery && !m_draw_whole_frames;
    // Recorded before drawing, because both the character path and the colour pass leave the
    // targets matching this key.
    m_drawn_key = key;
    m_drawn_states.swap(states);
    m_picture_valid = true;
    m_drew_more_than_scenery = more_than_scenery;
    // The character path needs a kept picture and nothing that may draw anywhere, since it
    // restores only the characters' areas.
    if (characters && !drawn_anywhere && !m_draw_whole_frames && m_kept_picture)
    {
        render_character_frame(scene);
        return;
    }
    render_colour_pass(scene, more_than_scenery, mend ? &change : nullptr);
    // The picture no longer is the kept one with characters over it.
    m_drawn_over = whole_target();
}

Tolbek_render::Rect Tolbek_render::whole_target() const
{
    return Rect{0, 0, m_colour_target ? m_colour_target->get_width() : 0,
                m_colour_target ? m_colour_target->get_height() : 0};
}

Tolbek_render::Rect Tolbek_render::scenery_change(const Picture_key& key,
                                                  const std::vector<Scenery::Sprite_picture_state>& states) const
{
    const Rect whole = whole_target();
    // A new scene, scenery or offset, a close-up view in either frame, or a different sprite count
    // changes more than sprite extents, so the whole target is reported.
    if (!m_picture_valid || key.scene != m_drawn_key.scene || key.scenery != m_drawn_key.scenery ||
        key.offset_x != m_drawn_key.offset_x || key.offset_y != m_drawn_key.offset_y || key.close_up ||
        m_drawn_key.close_up || states.size() != m_drawn_states.size())
        return whole;
    Rect change;
    for (size_t i = 0; i < states.size(); ++i)
    {
        const Scenery::Sprite_picture_state& now = states[i];
        const Scenery::Sprite_picture_state& before = m_drawn_states[i];
        // A different sprite at the same index means a reorder, which may change overlaps
        // anywhere.
        if (now.sprite != before.sprite)
            return whole;
        if (now == before)
            continue;
        // A sprite without an extent of its own may have drawn anywhere.
        if (now.width <= 0 || now.height <= 0 || before.width <= 0 || before.height <= 0)
            return whole;
        // Both the old extent, to erase, and the new, to draw, are added, shifted by the offset
        // and clipped to the target; with offset_x -100 and a sprite at x 150, width 40, the span
        // is 50 to 90.
        for (const Scenery::Sprite_picture_state* state : {&now, &before})
            change.add(Rect{std::max(state->x + key.offset_x, 0), std::max(state->y + key.offset_y, 0),
                            std::min(state->x + state->width + key.offset_x, whole.x1),
                            std::min(state->y + state->height + key.offset_y, whole.y1)});
    }
    return change;
}

void Tolbek_render::render_depth_image(Adventure_scene* scene, const Rect* part)
{
    Render_context* context = m_render_context;
    // The depth image pass writes colour-encoded depth with no depth buffer attached.
    context->set_depth_buffer(nullptr);
    context->set_render_target(m_depth_image.get());
    if (part)
        context->set_scissor(part->x0, part->y0, part->x1 - part->x0, part->y1 - part->y0);
    // A software rasteriser pays for every pixel a clear writes; the
    // background's depth overwrites them all anyway when it covers the target.
    if (!scene || !scene->background_covers_target(true))
        context->clear_render_target(0xFFFFFFFFu);
    context->begin_render();
    set_screen_transform();
    // Without a scene the depth image is only cleared.
    if (scene)
        scene->render_z_buffer();
    context->end_render();
    // The scissor is removed so the next pass is not clipped to this part.
    context->clear_scissor();
}

void Tolbek_render::render_colour_pass(Adventure_scene* scene, bool more_than_scenery, const Rect* part)
{
    Render_context* context = m_render_context;
    context->set_render_target(m_colour_target.get());
    if (part)
        context->set_scissor(part->x0, part->y0, part->x1 - part->x0, part->y1 - part->y0);
    // The scenery's effects neither test nor write depth: the depth buffer
    // is attached and cleared only for what is drawn after it. Clears of
    // the doubled target are whole passes on a software rasteriser, and an
    // opaque background covering the target overwrites the colour anyway.
    context->set_depth_buffer(more_than_scenery ? m_depth_buffer.get() : nullptr);
    if (!scene || !scene->background_covers_target(false))
        context->clear_render_target(0xFF00FFu);
    if (more_than_scenery)
        context->clear_depth_buffer(1.0f);
    context->begin_render();
    set_screen_transform();
    // The order is background, debug maps, shadows and cloud, characters, the hub's drawing, then
    // the character path; each later step draws over the earlier ones.
    if (scene)
        scene->render_background();
    if (is_height_map_render())
    {
        set_screen_transform();
        render_height_map();
    }
    if (is_collision_map_render())
    {
        set_screen_transform();
        render_collision_map();
    }
    if (get_shadow_render())
    {
        render_character_shadows(scene);
        render_scene_cloud(scene);
    }
    if (scene)
        scene->render_characters();
    if (Game_hub::is_initialized())
        Game_hub::get_instance()->render(context);
    if (is_character_path_render())
    {
        set_screen_transform();
        render_character_path();
    }
    context->end_render();
    context->clear_scissor();
}

void Tolbek_render::compose(bool with_texture_layers)
{
    Render_context* context = m_render_context;
    // Composition draws to the back buffer (null target) with no depth buffer.
    context->set_depth_buffer(nullptr);
    context->set_render_target(nullptr);
    context->begin_render();
    if (m_anti_aliasing)
    {
        // When toggled, the depth image replaces the colour picture, so depth can be viewed in its
        // place.
        m_anti_aliasing->set_texture(m_anti_aliasing->get_parameter_handle("p_source_texture"),
                                     m_show_depth_image ? m_depth_image.get() : m_colour_target.get());
        set_window_transform();
        const float width = static_cast<float>(context->get_width());
        const float height = static_cast<float>(context->get_height());
        // A quad over the whole window with texture coordinates 0 to 1, so the doubled target is
        // sampled down two to one on each side.
        const float positions[4][4] = {{0, 0, 0, 1}, {width, 0, 0, 1}, {0, height, 0, 1}, {width, height, 0, 1}};
        draw_quad(m_anti_aliasing, positions, 0, 0, 1, 1);
    }
    // The OSD, then the scene's OSD, then the texture layers are drawn over the scaled picture in
    // that order.
    OSD::update_OSD();
    if (Adventure_scene* scene = current_scene())
        scene->update_OSD();
    if (with_texture_layers && Game_hub::is_initialized())
        Game_hub::get_instance()->get_texture_layers()->render();
    context->end_render();
}
