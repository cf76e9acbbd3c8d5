/*
 * Loads, holds and draws an adventure scene described by a manifest. Height maps, area maps,
 * background sprites and lighting are read by tasks on the hub's load queue, while cameras are
 * built at once. load_resources queues the tasks, on_becoming_current_scene waits for all of them
 * and then picks the manifest's maps and camera, and unload_resources takes out pending tasks and
 * drops everything. Each update moves the characters, the audio listener and the media controller.
 * The scenery offset clamps scrolling of a background larger than the screen and sets the
 * adventure camera's range, so the 3-D scene lines up with the scrolled picture.
 */
#include "scene/adventure_scene.h"

#include "audio/audio_context.h"
#include "characters/character.h"
#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "device/render_context.h"
#include "hub/game_hub.h"
#include "lighting/irradiance_volume.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "media/media_controller.h"
#include "models/granny_object.h"
#include "render/adventure_render.h"
#include "render/osd.h"
#include "scene/adventure_camera.h"
#include "scene/adventure_scene_tasks.h"
#include "scene/camera.h"
#include "sprites/scenery.h"
#include "sprites/sprite.h"
#include "tasks/task_queue.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <iterator>

namespace {

const char* const k_module = "adventure_scene";

// Scenes opened by the data-checking tools: they need the walk maps and
// cameras only, so once one is made no sprite is read any more.
const char* const k_scenes_without_sprites[] = {
    "scenes/check_walk_maps",
    "scenes/check_cameras",
};

Render_context* hub_render_context()
{
    return Game_hub::is_initialized() ? Game_hub::get_instance()->get_render_context() : nullptr;
}

Task_queue* hub_load_queue()
{
    return Game_hub::is_initialized() ? Game_hub::get_instance()->get_load_queue() : nullptr;
}

} // namespace

// Only ever set to true in this file, by the constructor of a tool scene.
std::atomic<bool> Adventure_scene::s_skip_sprites{false};

bool Adventure_scene::skips_sprites(const std::string& scene_id)
{
    return std::find(std::begin(k_scenes_without_sprites), std::end(k_scenes_without_sprites), scene_id) !=
           std::end(k_scenes_without_sprites);
}

Adventure_scene::Adventure_scene(const std::string& scene_id) : Scene(scene_id)
{
    if (skips_sprites(scene_id))
        s_skip_sprites = true;
}

Adventure_scene::~Adventure_scene()
{
    unload_resources();
}

void Adventure_scene::queue_task(Task* task, int priority)
{
    // The task is recorded before it reaches the queue so that waiting and unloading find it;
    // without a queue it is only recorded.
    m_load_tasks.push_back(task);
    task->set_priority(priority);
    if (Task_queue* queue = hub_load_queue())
        queue->add_task(task);
}

void Adventure_scene::load_resources(int priority)
{
    if (!DATA_CHECK(m_scene_manifest!=NULL))
        return;
    LOG_INFO(k_module, "Adventure_scene::load_resources scene: %s, priority: %d", m_scene_id.c_str(), priority);
    // A second call while tasks are pending only gives them the new priority; once the scene is
    // loaded, a call does nothing.
    if (!m_load_tasks.empty())
    {
        for (Task* task : m_load_tasks)
            task->set_priority(priority);
        return;
    }
    if (m_resources_loaded)
        return;

    // A new Scenery replaces any earlier one before the sprite tasks fill it.
    m_scenery = std::make_unique<Scenery>(this);
    for (const std::string& key : m_scene_manifest->get_keys_of_section("height_maps"))
        queue_task(new Task_heightmap(this, key), priority);
    for (const std::string& key : m_scene_manifest->get_keys_of_section("area_maps"))
        queue_task(new Task_areamap(this, key), priority);
    // Sprites load only when the manifest names a background, and each one gets its place in the
    // section as its index.
    if (DATA_CHECK(m_scene_manifest->has_value("sprites.background")))
    {
        int index = 0;
        for (const std::string& key : m_scene_manifest->get_keys_of_section("sprites"))
            queue_task(new Task_sprite(this, key, index++), priority);
    }
    // Cameras are built here and now, not by a task.
    build_cameras();
    if (m_scene_manifest->has_value("lighting.resource_id"))
        queue_task(new Task_lighting_irr(this), priority);
}

void Adventure_scene::build_cameras()
{
    // The name "camera" is used when the manifest names no adventure camera.
    m_adventure_camera_name = m_scene_manifest->has_value("adventure_scene.adventure_camera")
                                  ? m_scene_manifest->get_value("adventure_scene.adventure_camera")
                                  : "camera";
    for (const std::string& name : m_scene_manifest->get_keys_of_section("cameras"))
    {
        // camera_list is a key of the section but not a camera.
        if (name == "camera_list")
            continue;
        // Only the adventure camera gets the range-aware class, and a repeated name replaces the
        // earlier camera. Making the adventure camera current leaves close-up mode.
        const bool adventure = name == m_adventure_camera_name;
        std::unique_ptr<Camera> camera =
            adventure ? std::make_unique<Adventure_camera>() : std::make_unique<Camera>();
        camera->set_from_manifest(*m_scene_manifest, name);
        Camera* stored = camera.get();
        m_cameras[name] = std::move(camera);
        if (adventure)
        {
            m_current_camera = stored;
            m_close_up_mode = false;
        }
    }
}

void Adventure_scene::on_becoming_current_scene()
{
    // Waits for each task in reverse order of queueing, so every map and sprite exists before the
    // maps are chosen below.
    while (!m_load_tasks.empty())
    {
        Task* task = m_load_tasks.back();
        m_load_tasks.pop_back();
        task->wait();
    }
    m_resources_loaded = true;
    LOG_INFO(k_module, "Adventure_scene::on_becoming_current_scene scene: %s", m_scene_id.c_str());
    if (m_scene_manifest->has_value("adventure_scene.height_map"))
        set_current_height_map(m_scene_manifest->get_value("adventure_scene.height_map"));
    if (m_scene_manifest->has_value("adventure_scene.collision_map"))
        set_current_collision_map(m_scene_manifest->get_value("adventure_scene.collision_map"));
    // Scrolls back to the top left. With no camera yet this only clamps the offset, so the
    // fallback camera made below keeps the full range (0, 1, 0, 1).
    set_scenery_offset(0, 0);
    if (!m_current_camera)
    {
        m_adventure_camera_name = "camera";
        auto camera = std::make_unique<Adventure_camera>();
        m_current_camera = camera.get();
        m_cameras[m_adventure_camera_name] = std::move(camera);
        m_close_up_mode = false;
    }
    // The renderer's near and far planes follow the current camera.
    apply_camera_planes();
}

void Adventure_scene::apply_camera_planes() const
{
    if (!m_current_camera || !Adventure_render::has_instance())
        return;
    Adventure_render* renderer = Adventure_render::get_instance();
    renderer->set_far_plane(m_current_camera->get_backplane_z());
    renderer->set_near_plane(m_current_camera->get_frontplane_z());
}

void Adventure_scene::unload_resources()
{
    // Marked as not loaded first, so a later load_resources builds everything again.
    m_resources_loaded = false;
    Task_queue* queue = hub_load_queue();
    // Pending tasks are taken off a suspended queue, and the queue is resumed afterwards; without
    // a queue the tasks are deleted here.
    if (queue)
        queue->suspend();
    while (!m_load_tasks.empty())
    {
        Task* task = m_load_tasks.back();
        m_load_tasks.pop_back();
        if (queue)
            queue->remove_task(task);
        else
            delete task;
    }
    if (queue)
        queue->resume();
    LOG_INFO(k_module, "Adventure_scene::unload_resources scene: %s", m_scene_id.c_str());
    // The listener object is forgotten before the characters are freed, so update no longer reads
    // it.
    m_listener_object = nullptr;
    m_characters.clear();
    m_cameras.clear();
    m_height_maps.clear();
    m_area_maps.clear();
    m_current_height_map = nullptr;
    m_current_collision_map = nullptr;
    m_current_camera = nullptr;
    m_scenery.reset();
    m_irradiance.reset();
}

void Adventure_scene::update(float elapsed)
{
    // A character's update may dispatch events whose handlers create
    // characters: those start with the next update.
    const size_t count = m_characters.size();
    // The second bound stops the loop if an update removes characters.
    for (size_t i = 0; i < count && i < m_characters.size(); ++i)
        m_characters[i]->update(elapsed);
    // A followed object moves the listener every frame; set_listener_position stops the following.
    if (m_listener_object)
        place_listener(m_listener_object->get_transform().translation());
    if (Game_hub::is_initialized())
        if (Media_controller* controller = Game_hub::get_instance()->get_media_controller())
            controller->update(elapsed);
}

void Adventure_scene::set_listener_position(const Vector3& position)
{
    m_listener_object = nullptr;
    place_listener(position);
}

void Adventure_scene::place_listener(const Vector3& position) const
{
    Game_hub* hub = Game_hub::is_initialized() ? Game_hub::get_instance() : nullptr;
    Audio_context* audio = hub ? hub->get_audio_context() : nullptr;
    Audio_3d_listener* listener = audio ? audio->get_audio_3d_listener() : nullptr;
    if (!listener)
        return;
    listener->set_position(position);
    // The orientation follows the current camera when there is one; otherwise only the position
    // changes.
    if (m_current_camera)
        listener->set_orientation(m_current_camera->get_look_vector(), m_current_camera->get_up_vector());
}

void Adventure_scene::render_background()
{
    if (m_scenery)
        m_scenery->render(m_scenery_offset_x, m_scenery_offset_y);
}

void Adventure_scene::render_z_buffer()
{
    if (m_scenery)
        m_scenery->render_z_buffer(m_scenery_offset_x, m_scenery_offset_y);
}

bool Adventure_scene::background_covers_target(bool depth) const
{
    return m_scenery && m_scenery->covers_target(m_scenery_offset_x, m_scenery_offset_y, depth);
}

void Adventure_scene::render_characters()
{
    // Characters are drawn through the current camera's full transform, so both close-up cameras
    // and the adventure camera's range apply.
    if (!m_current_camera || !Adventure_render::has_instance())
        return;
    Matrix transform;
    m_current_camera->get_camera_transform_matrix(&transform);
    Adventure_render::get_instance()->set_transform(transform);
    for (const std::unique_ptr<Character>& character : m_characters)
        render_model(*character);
}

void Adventure_scene::render_model(Granny_object& object) const
{
    if (!object.get_visible())
        return;
    // The effect link is renewed for every model, so a change to irradiance takes effect from the
    // next model drawn.
    link_model_effect();
    if (uses_irradiance())
    {
        // The box starts inverted. min.x <= max.x holds only if get_bounding_box widened it, and
        // then the centre of the box selects the irradiance sample.
        Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        object.get_bounding_box(min, max);
        if (min.x <= max.x)
            apply_irradiance((min + max) * 0.5f);
    }
    object.render();
}

void Adventure_scene::set_scenery_offset(int x, int y)
{
    m_scenery_offset_x = x;
    m_scenery_offset_y = y;
    const int width = m_scenery ? m_scenery->get_width() : 0;
    const int height = m_scenery ? m_scenery->get_height() : 0;
    Render_context* context = hub_render_context();
    // Scenery coordinates run at twice the render context's size, here and in get_z_value and
    // get_sprite_id.
    const int screen_width = context ? 2 * context->get_width() : 0;
    const int screen_height = context ? 2 * context->get_height() : 0;
    // Clamps the offset to [screen - size, 0], applying the lower bound last. A background
    // narrower than the screen therefore gets a positive offset: width 1000 on a 1600 screen gives
    // 600.
    if (m_scenery_offset_x >= 0)
        m_scenery_offset_x = 0;
    if (m_scenery_offset_y >= 0)
        m_scenery_offset_y = 0;
    if (m_scenery_offset_x < screen_width - width)
        m_scenery_offset_x = screen_width - width;
    if (m_scenery_offset_y < screen_height - height)
        m_scenery_offset_y = screen_height - height;

    // In close-up mode, without a camera, or without a sized background, only the offset changes.
    if (m_close_up_mode || !m_current_camera || width <= 0 || height <= 0)
        return;
    auto* camera = dynamic_cast<Adventure_camera*>(get_adventure_camera());
    if (!camera)
        return;
    // The range is in fractions of the picture, vertical from the bottom. Example: width 2048,
    // screen width 1600 and offset x -400 give about (0.195, 0.977). Height 1200 with screen
    // height 1200 forces offset y to 0 and gives the range (0, 1).
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float left = -m_scenery_offset_x / w;
    const float right = (screen_width - m_scenery_offset_x) / w;
    const float bottom = 1.0f - (screen_height - m_scenery_offset_y) / h;
    const float top = 1.0f - (-m_scenery_offset_y) / h;
    camera->set_camera_range(left, right, bottom, top);
}

Scenery* Adventure_scene::get_scenery() const
{
    // Logs when called without scenery, but still returns the null pointer.
    DATA_CHECK(m_scenery);
    return m_scenery.get();
}

void Adventure_scene::sort_sprites()
{
    if (!m_scenery)
        return;
    // Puts the scenery's sprites in the manifest's order by switching the sprite at each index
    // with the one the manifest places there. Keys the scenery lacks are logged and skipped.
    const Stringvec keys = m_scene_manifest->get_keys_of_section("sprites");
    for (size_t i = 0; i < keys.size(); ++i)
    {
        Sprite* sprite = m_scenery->get_sprite_at_index(static_cast<int>(i));
        if (!DATA_CHECK(m_scenery->get_sprite(keys[i])))
            continue;
        if (!sprite)
            continue;
        if (sprite->get_id() != keys[i])
            m_scenery->switch_sprites(sprite->get_id(), keys[i]);
    }
}

float Adventure_scene::get_z_value(int x, int y) const
{
    if (!m_scenery || !m_current_camera)
        return 0.0f;
    // The scenery value is mapped linearly between the planes: 0.5 with front 1 and back 101 gives
    // 51.
    const float v = m_scenery->get_z_value(2 * x - m_scenery_offset_x, 2 * y - m_scenery_offset_y);
    const float front = m_current_camera->get_frontplane_z();
    const float back = m_current_camera->get_backplane_z();
    return front + (back - front) * v;
}

std::string Adventure_scene::get_sprite_id(int x, int y) const
{
    if (!m_scenery)
        return std::string();
    return m_scenery->get_sprite_id(2 * x - m_scenery_offset_x, 2 * y - m_scenery_offset_y);
}

bool Adventure_scene::set_current_height_map(const std::string& id)
{
    const auto found = m_height_maps.find(id);
    // An unknown id is logged and the current map is kept.
    if (!DATA_CHECK(m_height_maps.find(id)!=m_height_maps.end()))
        return false;
    m_current_height_map = found->second.get();
    return true;
}

bool Adventure_scene::set_current_collision_map(const std::string& id)
{
    const auto found = m_area_maps.find(id);
    if (!DATA_CHECK(m_area_maps.find(id)!=m_area_maps.end()))
        return false;
    m_current_collision_map = found->second.get();
    // The renderer's collision map data is reset so that it comes from the new map.
    if (Adventure_render::has_instance())
        Adventure_render::get_instance()->reset_collision_map_render_data();
    return true;
}

Area_map* Adventure_scene::get_area_map(const std::string& id) const
{
    const auto found = m_area_maps.find(id);
    if (!DATA_CHECK(found != m_area_maps.end()))
        return nullptr;
    return found->second.get();
}

Camera* Adventure_scene::get_adventure_camera() const
{
    const auto found = m_cameras.find(m_adventure_camera_name);
    if (!DATA_CHECK(m_cameras.find(m_adventure_camera_name)!=m_cameras.end()))
        return nullptr;
    return found->second.get();
}

bool Adventure_scene::set_current_camera(const std::string& id)
{
    const auto found = m_cameras.find(id);
    if (!DATA_CHECK(m_cameras.find(id)!=m_cameras.end()))
        return false;
    // Choosing any other camera enters close-up mode and resets the offset. The flag is set first
    // so that the reset leaves the adventure camera's range as it is.
    if (id == m_adventure_camera_name)
        m_close_up_mode = false;
    else
    {
        m_close_up_mode = true;
        set_scenery_offset(0, 0);
    }
    m_current_camera = found->second.get();
    apply_camera_planes();
    return true;
}

bool Adventure_scene::load_irradiance(const std::string& resource_id)
{
    // The old volume is dropped first, so a failed load leaves the scene without irradiance, and
    // models then use the plain effect.
    m_irradiance.reset();
    auto volume = std::make_unique<Irradiance_volume>();
    const bool result = volume->load(resource_id);
    if (!DATA_CHECK(result))
        return false;
    m_irradiance = std::move(volume);
    return true;
}

void Adventure_scene::get_light_setup(Vector3& direction, Vector3& colour, const Vector3& position) const
{
    // The unit vector along (1, 1, 1), used when there is no volume or no sample.
    const float diagonal = 1.0f / 1.7320508f;
    Irradiance_sample sample;
    if (!m_irradiance)
    {
        direction = Vector3(diagonal, diagonal, diagonal);
        colour = Vector3(0.5f, 0.5f, 0.5f);
        return;
    }
    if (!m_irradiance->sample(position, sample))
    {
        direction = Vector3(diagonal, diagonal, diagonal);
        colour = Irradiance_volume::light_colour(sample);
        return;
    }
    direction = sample.light_direction;
    // Directions with z below 0.7 are raised to 0.7 and renormalised: (1, 0, 0) becomes (1, 0,
    // 0.7) / 1.22, about (0.82, 0, 0.57).
    if (direction.z < 0.7f)
    {
        direction.z = 0.7f;
        direction.normalize();
    }
    colour = Irradiance_volume::light_colour(sample);
}

void Adventure_scene::apply_irradiance(const Vector3& point) const
{
    // Sets the renderer's irradiance only while a volume is loaded and enabled.
    if (!m_irradiance || !m_irradiance_enabled || !Adventure_render::has_instance())
        return;
    Irradiance_sample sample;
    m_irradiance->sample(point, sample);
    Adventure_render::get_instance()->set_irradiance(sample.red, sample.green, sample.blue);
}

void Adventure_scene::enable_irradiance(bool on)
{
    // Relinks at once, so the next model drawn uses the matching effect.
    m_irradiance_enabled = on;
    link_model_effect();
}

bool Adventure_scene::uses_irradiance() const
{
    return m_irradiance && m_irradiance_enabled;
}

void Adventure_scene::link_model_effect() const
{
    // Without a volume the irradiance variant would draw models black.
    if (Render_context* context = hub_render_context())
        context->link_effect("standard", uses_irradiance() ? "adventure_solid_irr" : "adventure_solid_dl");
}

void Adventure_scene::set_scene_cloud(const Vector3& direction, const Vector3& scale)
{
    m_scene_cloud_direction = direction;
    m_scene_cloud_scale = scale;
}

void Adventure_scene::get_scene_cloud(Vector3& direction, Vector3& scale) const
{
    direction = m_scene_cloud_direction;
    scale = m_scene_cloud_scale;
}

void Adventure_scene::update_OSD()
{
    Render_context* context = hub_render_context();
    if (!context)
        return;
    // Shows the corners of the scrolled picture as two lines at the bottom of the window, one OSD
    // line height (14) apart.
    const int width = context->get_width(), height = context->get_height();
    char line[96];
    std::snprintf(line, sizeof line, "upper-left: %dx%d", -m_scenery_offset_x, -m_scenery_offset_y);
    OSD::render_line(line, 0, height - 28);
    std::snprintf(line, sizeof line, "lower-right: %dx%d", width - m_scenery_offset_x, height - m_scenery_offset_y);
    OSD::render_line(line, 0, height - 14);
}

Character* Adventure_scene::create_char(const std::string& id, const std::string& model_resource_id)
{
    // An id already in use is logged and refused. A model that fails to load discards the new
    // character.
    if (!DATA_CHECK(get_char(id) == 0))
        return nullptr;
    auto character = std::make_unique<Character>(id);
    if (!character->load_granny_file(model_resource_id))
        return nullptr;
    m_characters.push_back(std::move(character));
    return m_characters.back().get();
}

Character* Adventure_scene::get_char(const std::string& id) const
{
    // Returns the first character with the id, found by linear search.
    for (const std::unique_ptr<Character>& character : m_characters)
        if (character->get_identifier() == id)
            return character.get();
    return nullptr;
}

Character* Adventure_scene::get_char_by_index(int index) const
{
    // An index out of range gives null.
    if (index < 0 || index >= get_char_count())
        return nullptr;
    return m_characters[static_cast<size_t>(index)].get();
}

bool Adventure_scene::place_char(Character* character, float x, float y, float direction)
{
    if (!DATA_CHECK(character))
        return false;
    character->set_position(x, y);
    character->set_direction(direction);
    return true;
}

bool Adventure_scene::set_char_z_offset(Character* character, float z)
{
    if (!DATA_CHECK(character))
        return false;
    character->set_z_offset(z);
    return true;
}

Routing_characters::Obstacle Adventure_scene::get_character(int index) const
{
    // Routing sees each character's visibility, blocking flag and position.
    const Character& character = *m_characters[static_cast<size_t>(index)];
    return Routing_characters::Obstacle{&character, character.get_visible(), character.get_block_routing(),
                                         character.get_x(), character.get_y()};
}
