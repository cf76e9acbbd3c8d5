#pragma once

#include "scene/scene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Task_queue;

// Keeps every scene object ever asked for, knows the current scene and
// decides which scenes keep their resources loaded and at which priority:
// the current scene at 10000, its neighbours and theirs breadth first at
// falling priorities while their memory estimates fit a budget derived from
// the machine's physical memory; every other scene unloads. Main thread only.
class Scene_manager
{
public:
    static constexpr int k_current_scene_priority = 10000;

    Scene_manager();
    ~Scene_manager();

    Scene_manager(const Scene_manager&) = delete;
    Scene_manager& operator=(const Scene_manager&) = delete;

    // Not owned; null restores the default factory.
    void set_scene_factory(Scene_factory* factory);
    // Refused (logged, null) for an id that exists already.
    Scene* create_scene(const std::string& scene_id);
    // Creates the scene when it is not there yet.
    Scene* get_scene(const std::string& scene_id);
    Scene* get_current_scene() const { return m_current_scene; }
    // Makes the scene current (creating it when needed), re-prioritises
    // loading with the load queue suspended, and tells a newly current scene.
    void set_current_scene(const std::string& scene_id);
    int get_loaded_scene_count() const { return static_cast<int>(m_loaded_scenes.size()); }
    // The scene at that position of the id order; null (logged) outside.
    Scene* get_loaded_scene(int index) const;
    // From the next set_priorities on, only the current scene stays loaded.
    void disable_preloading() { m_preloading = false; }
    void set_priorities();

    // The preloading budget in bytes for a machine with that much physical
    // memory: two thirds of what lies above 100 MiB, at most 1 GiB.
    static int64_t memory_budget(uint64_t physical_memory);
    // The physical memory the budget is taken from; 0 (the default) asks the
    // system.
    void set_physical_memory(uint64_t bytes) { m_physical_memory = bytes; }
    // The queue suspended while priorities change; the game hub's unless set.
    void set_load_queue(Task_queue* queue) { m_load_queue = queue; }

private:
    Scene* find_or_create(const std::string& scene_id);
    Task_queue* load_queue() const;

    Scene_factory* m_scene_factory;
    std::unique_ptr<Default_scene_factory> m_default_scene_factory;
    Scene* m_current_scene = nullptr;
    std::map<std::string, std::unique_ptr<Scene>> m_loaded_scenes;
    bool m_preloading = true;
    uint64_t m_physical_memory = 0;
    Task_queue* m_load_queue = nullptr;
};
