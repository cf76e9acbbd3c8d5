#pragma once

#include "core/string_utils.h"

#include <memory>
#include <string>

class Config_file;

// One location of the game, named by its scene id, which is also the
// resource folder of its data; the manifest is the resource id + "/scene".
// The base class has empty behaviour; the game's kind is Adventure_scene.
class Scene
{
public:
    // Reads the manifest, except for the scene ids listed as having none,
    // which get an empty one. A missing manifest resource is logged by the
    // registry and leaves the manifest empty.
    explicit Scene(const std::string& scene_id);
    virtual ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    virtual void load_resources(int priority) {}
    virtual void unload_resources() {}
    virtual bool is_resource_loaded() { return false; }
    virtual void render() {}
    virtual void update(float elapsed) {}
    virtual void on_becoming_current_scene() {}
    // Bytes the scene's resources need while loaded (an estimate).
    virtual int get_memory_demand() { return 0; }
    // The values of the manifest's section "neighbor_scenes", in order.
    virtual Stringvec get_neighbors();

    const std::string& get_scene_id() const { return m_scene_id; }
    Config_file* get_manifest() const { return m_scene_manifest.get(); }

    // Whether the id is one of the fixed scene ids that have no manifest.
    static bool has_no_manifest(const std::string& scene_id);

protected:
    std::unique_ptr<Config_file> m_scene_manifest;
    std::string m_scene_id;
};

// Makes the scene objects of the game's own kind.
class Scene_factory
{
public:
    virtual ~Scene_factory() = default;
    // A new scene, owned by the caller.
    virtual Scene* create_scene(const std::string& scene_id) = 0;
};

// Makes plain scenes; the scene manager's factory until another is set.
class Default_scene_factory : public Scene_factory
{
public:
    Scene* create_scene(const std::string& scene_id) override { return new Scene(scene_id); }
};
