/*
 * Owns every scene asked for, in a map keyed by id, and decides which scenes keep their resources.
 * set_current_scene finds or creates the scene, then set_priorities walks the neighbour graph
 * breadth first from it. Each scene that fits the memory budget gets a priority one lower per
 * place in the walk, and every other scene unloads. Scenes come from the set factory, or from the
 * built-in default one.
 */
#include "scene/scene_manager.h"

#include "core/assertion.h"
#include "core/system_info.h"
#include "hub/game_hub.h"
#include "tasks/task_queue.h"

#include <algorithm>
#include <set>
#include <vector>

Scene_manager::Scene_manager() : m_default_scene_factory(std::make_unique<Default_scene_factory>())
{
    m_scene_factory = m_default_scene_factory.get();
}

Scene_manager::~Scene_manager()
{
    // Cleared before the map, so the pointer never refers to a scene that is being destroyed.
    m_current_scene = nullptr;
    m_loaded_scenes.clear();
}

void Scene_manager::set_scene_factory(Scene_factory* factory)
{
    m_scene_factory = factory ? factory : m_default_scene_factory.get();
}

Scene* Scene_manager::create_scene(const std::string& scene_id)
{
    // An id that exists already is refused; otherwise the map takes ownership of the factory's new
    // scene.
    if (!DATA_CHECK(m_loaded_scenes.count(scene_id)==0))
        return nullptr;
    Scene* scene = m_scene_factory->create_scene(scene_id);
    m_loaded_scenes[scene_id].reset(scene);
    return scene;
}

Scene* Scene_manager::find_or_create(const std::string& scene_id)
{
    const auto found = m_loaded_scenes.find(scene_id);
    if (found != m_loaded_scenes.end())
        return found->second.get();
    return create_scene(scene_id);
}

Scene* Scene_manager::get_scene(const std::string& scene_id)
{
    return find_or_create(scene_id);
}

Scene* Scene_manager::get_loaded_scene(int index) const
{
    // The map is ordered by id, so index 0 is the smallest id, and reaching an entry takes index
    // steps.
    if (!DATA_CHECK(index >= 0 && index < get_loaded_scene_count()))
        return nullptr;
    auto entry = m_loaded_scenes.begin();
    std::advance(entry, index);
    return entry->second.get();
}

Task_queue* Scene_manager::load_queue() const
{
    if (m_load_queue)
        return m_load_queue;
    return Game_hub::is_initialized() ? Game_hub::get_instance()->get_load_queue() : nullptr;
}

void Scene_manager::set_current_scene(const std::string& scene_id)
{
    Scene* previous = m_current_scene;
    m_current_scene = find_or_create(scene_id);
    Task_queue* queue = load_queue();
    if (queue)
        queue->suspend();
    set_priorities();
    if (queue)
        queue->resume();
    // Only a newly current scene is told; setting the same id again only re-runs the priorities.
    if (m_current_scene && m_current_scene != previous)
        m_current_scene->on_becoming_current_scene();
}

int64_t Scene_manager::memory_budget(uint64_t physical_memory)
{
    // Example: with 1 GiB of memory, (1073741824 - 104857600) * 2 / 3 = 645922816 bytes. With 4
    // GiB the result is 2793406464, capped at 1073741824. Below 100 MiB the budget is negative.
    const int64_t budget = (static_cast<int64_t>(physical_memory) - 104857600) * 2 / 3;
    return std::min<int64_t>(budget, 1073741824);
}

void Scene_manager::set_priorities()
{
    if (!m_current_scene)
        return;
    int64_t budget =
        memory_budget(m_physical_memory ? m_physical_memory : System_info::get_physical_memory_size());
    std::vector<Scene*> load_list{m_current_scene};
    std::set<Scene*> visited{m_current_scene};
    // The current scene always loads, even when its demand exceeds the budget.
    budget -= m_current_scene->get_memory_demand();
    if (m_preloading)
    {
        for (size_t position = 0; position < load_list.size(); ++position)
        {
            for (const std::string& neighbour_id : load_list[position]->get_neighbors())
            {
                // Every neighbour id seen here is created, whether or not it then fits.
                Scene* neighbour = find_or_create(neighbour_id);
                if (!neighbour || visited.count(neighbour))
                    continue;
                const int demand = neighbour->get_memory_demand();
                // The test is strictly below what is left, so a budget at or below zero admits no
                // neighbour.
                if (demand < budget)
                {
                    visited.insert(neighbour);
                    load_list.push_back(neighbour);
                    budget -= demand;
                }
            }
        }
    }
    for (size_t i = 0; i < load_list.size(); ++i)
        load_list[i]->load_resources(k_current_scene_priority - static_cast<int>(i));
    for (auto& entry : m_loaded_scenes)
        if (!visited.count(entry.second.get()))
            entry.second->unload_resources();
}
