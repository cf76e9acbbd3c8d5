/*
 * Each of the four loader tasks reads its resource identifier from the scene manifest when
 * constructed, builds a fresh object from it in task(), and in finished() completes it with more
 * manifest values and moves it into the scene's private storage, which the tasks reach as friends.
 * Height and area maps are filed under their manifest key, a sprite goes to its manifest index in
 * the scenery, and the irradiance volume replaces the scene's own.
 */
#include "scene/adventure_scene_tasks.h"

#include "config/config_file.h"
#include "core/assertion.h"
#include "core/log.h"
#include "lighting/irradiance_volume.h"
#include "maps/area_map.h"
#include "maps/heightmap.h"
#include "scene/adventure_scene.h"
#include "scene/scene_manager.h"
#include "sprites/animated_sprite.h"
#include "sprites/scenery.h"
#include "sprites/sprite.h"

namespace {

const char* const k_module = "adventure_scene";

bool ends_with(const std::string& text, const std::string& end)
{
    // The size is checked first so the unsigned subtraction cannot wrap: "a.dds" against ".dds"
    // compares from offset 1, while "dds" against ".dds" is false at once.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

Task_heightmap::Task_heightmap(Adventure_scene* scene, const std::string& key)
    : m_scene(scene), m_key(key), m_resource_id(scene->get_manifest()->get_value("height_maps." + key))
{
}

Task_heightmap::~Task_heightmap() = default;

void Task_heightmap::task()
{
    m_height_map = std::make_unique<Heightmap>();
    m_height_map->load_heightmap(m_resource_id);
    LOG_INFO(k_module, "load_task scene: %s, resource: %s, prio: %d", m_scene->get_scene_id().c_str(),
             m_resource_id.c_str(), get_priority());
}

void Task_heightmap::finished()
{
    // Null only when task() has not run, since task() creates the map before loading into it.
    if (!m_height_map)
        return;
    Config_file& manifest = *m_scene->get_manifest();
    // Limits and bounds come from the bare key, not the "height_maps." prefix the resource id
    // used: key "floor" reads floor.min, floor.max, floor.left, floor.top, floor.right and
    // floor.bottom.
    m_height_map->set_min_max(manifest.get_value_float(m_key + ".min"), manifest.get_value_float(m_key + ".max"));
    m_height_map->set_bounds(manifest.get_value_float(m_key + ".left"), manifest.get_value_float(m_key + ".top"),
                             manifest.get_value_float(m_key + ".right"), manifest.get_value_float(m_key + ".bottom"));
    // Assigning destroys any map already filed under the same key.
    m_scene->m_height_maps[m_key] = std::move(m_height_map);
}

Task_areamap::Task_areamap(Adventure_scene* scene, const std::string& key)
    : m_scene(scene), m_key(key), m_resource_id(scene->get_manifest()->get_value("area_maps." + key))
{
}

Task_areamap::~Task_areamap() = default;

void Task_areamap::task()
{
    m_area_map = std::make_unique<Area_map>();
    // Collision maps come as area files or as 16-bit pictures.
    if (ends_with(m_resource_id, ".dds"))
        m_area_map->load_area_map(m_resource_id);
    else
        m_area_map->load_area_file(m_resource_id);
    LOG_INFO(k_module, "load_task scene: %s, resource: %s, prio: %d", m_scene->get_scene_id().c_str(),
             m_resource_id.c_str(), get_priority());
}

void Task_areamap::finished()
{
    if (!m_area_map)
        return;
    Config_file& manifest = *m_scene->get_manifest();
    // Same bare-key lookup as for height maps: key "walk" reads walk.left, walk.top, walk.right
    // and walk.bottom.
    m_area_map->set_bounds(manifest.get_value_float(m_key + ".left"), manifest.get_value_float(m_key + ".top"),
                           manifest.get_value_float(m_key + ".right"), manifest.get_value_float(m_key + ".bottom"));
    m_scene->m_area_maps[m_key] = std::move(m_area_map);
}

Task_sprite::Task_sprite(Adventure_scene* scene, const std::string& sprite_id, int index)
    : m_scene(scene), m_sprite_id(sprite_id), m_index(index)
{
    const std::string key = "sprites." + sprite_id;
    // DATA_CHECK reports a sprite that the manifest lacks; the resource id then stays empty and
    // task() builds nothing for it.
    if (DATA_CHECK(m_scene->m_scene_manifest->has_value(key)))
        m_resource_id = m_scene->get_manifest()->get_value(key);
}

Task_sprite::~Task_sprite() = default;

void Task_sprite::task()
{
    const int priority = get_priority();
    // With sprites skipped or no resource id, m_sprite stays null and finished() does nothing.
    if (!Adventure_scene::s_skip_sprites && !m_resource_id.empty())
    {
        // Only a task queued at the current-scene priority builds without deferring; any other
        // priority passes defer, and the commit in finished() then runs on the collecting thread.
        const bool defer = priority != Scene_manager::k_current_scene_priority;
        if (ends_with(m_resource_id, ".asprite"))
            m_sprite = std::make_unique<Animated_sprite>(m_resource_id, m_sprite_id, defer);
        else
            m_sprite = std::make_unique<Sprite>(m_resource_id, m_sprite_id, defer);
    }
    LOG_INFO(k_module, "load_task scene: %s, resource: %s: prio: %d", m_scene->get_scene_id().c_str(),
             m_resource_id.c_str(), priority);
}

void Task_sprite::finished()
{
    // A sprite that arrives while the scene has no scenery is destroyed with the task.
    if (!m_sprite || !m_scene->m_scenery)
        return;
    if (m_sprite->is_valid())
        m_sprite->commit_texture_data();
    // Checked again after the commit, so a sprite the commit leaves invalid is not added;
    // add_sprite receives a released raw pointer, and an invalid sprite is destroyed with the
    // task.
    if (m_sprite->is_valid())
        m_scene->m_scenery->add_sprite(m_index, m_sprite.release());
}

Task_lighting_irr::Task_lighting_irr(Adventure_scene* scene)
    : m_scene(scene), m_resource_id(scene->get_manifest()->get_value("lighting.resource_id"))
{
}

Task_lighting_irr::~Task_lighting_irr() = default;

void Task_lighting_irr::task()
{
    auto volume = std::make_unique<Irradiance_volume>();
    const bool result = volume->load(m_resource_id);
    // DATA_CHECK reports a failed load; the volume is then discarded and m_volume stays null.
    if (DATA_CHECK(result))
        m_volume = std::move(volume);
    LOG_INFO(k_module, "load_task scene: %s, resource: %s, prio: %d", m_scene->get_scene_id().c_str(),
             m_resource_id.c_str(), get_priority());
}

void Task_lighting_irr::finished()
{
    m_scene->m_irradiance = std::move(m_volume);
}
