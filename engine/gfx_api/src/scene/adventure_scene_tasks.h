#pragma once

#include "tasks/task_queue.h"

#include <memory>
#include <string>

class Adventure_scene;
class Area_map;
class Heightmap;
class Irradiance_volume;
class Sprite;

// The loader tasks of an adventure scene. task() runs on the load queue's
// worker and only reads the manifest and resources into new objects;
// finished() hands them to the scene on the collecting (main) thread.

class Task_heightmap : public Task
{
public:
    Task_heightmap(Adventure_scene* scene, const std::string& key);
    ~Task_heightmap() override;
    void task() override;
    void finished() override;

private:
    Adventure_scene* m_scene;
    std::string m_key;
    std::string m_resource_id;
    std::unique_ptr<Heightmap> m_height_map;
};

class Task_areamap : public Task
{
public:
    Task_areamap(Adventure_scene* scene, const std::string& key);
    ~Task_areamap() override;
    void task() override;
    void finished() override;

private:
    Adventure_scene* m_scene;
    std::string m_key;
    std::string m_resource_id;
    std::unique_ptr<Area_map> m_area_map;
};

// Builds one sprite of the scenery, to go to its manifest index. The current
// scene's sprites (priority 10000) are committed on the worker too.
class Task_sprite : public Task
{
public:
    Task_sprite(Adventure_scene* scene, const std::string& sprite_id, int index);
    ~Task_sprite() override;
    void task() override;
    void finished() override;

private:
    Adventure_scene* m_scene;
    std::string m_sprite_id;
    std::string m_resource_id;
    int m_index;
    std::unique_ptr<Sprite> m_sprite;
};

// Loads the scene's irradiance volume (`lighting.resource_id`); its
// completion replaces the scene's volume, by none when the load failed.
class Task_lighting_irr : public Task
{
public:
    explicit Task_lighting_irr(Adventure_scene* scene);
    ~Task_lighting_irr() override;
    void task() override;
    void finished() override;

private:
    Adventure_scene* m_scene;
    std::string m_resource_id;
    std::unique_ptr<Irradiance_volume> m_volume;
};
