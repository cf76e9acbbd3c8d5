#pragma once

#include "maps/routing_map.h"
#include "math/math_types.h"
#include "scene/scene.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Area_map;
class Camera;
class Character;
class Granny_object;
class Heightmap;
class Irradiance_volume;
class Scenery;
class Task;

// The game's kind of scene: one location made of pre-rendered sprites (the
// scenery, with a scroll offset), named walk maps and cameras, and the
// characters present. Its manifest names the resources; `load_resources`
// puts loader tasks on the game hub's load queue at the scene manager's
// priority, and becoming the current scene collects them. The scene answers
// what lies under a screen point: the depth, the sprite and the characters
// (picking). Routing sees its characters as obstacles. Characters drawn into
// it are lit from its irradiance volume, when the manifest names one
// (`lighting.resource_id`).
//
// Screen points are window pixels: (px, py) maps to the scenery point
// (2 px - offset_x, 2 py - offset_y); offsets are 0 or negative once clamped.
class Adventure_scene : public Scene, public Routing_characters
{
public:
    static constexpr int k_memory_demand = 104857600;

    explicit Adventure_scene(const std::string& scene_id);
    ~Adventure_scene() override;

    void load_resources(int priority) override;
    void unload_resources() override;
    bool is_resource_loaded() override { return m_resources_loaded; }
    void update(float elapsed) override;
    void on_becoming_current_scene() override;
    int get_memory_demand() override { return k_memory_demand; }
    virtual void render_background();
    virtual void render_characters();
    virtual void render_z_buffer();
    // Draws a model into the scene: lit by the scene's light at its box's
    // centre (the volume's, else the direct lights), then drawn. The current
    // camera's transform must be set.
    void render_model(Granny_object& object) const;
    // Whether `render_background` (or with `depth`, `render_z_buffer`)
    // overwrites every pixel of the doubled render target, so that clearing
    // it first would be wasted.
    virtual bool background_covers_target(bool depth) const;

    // Stores and clamps the scroll offset to the scenery's edges, and narrows
    // the adventure camera to the part on screen (not in close-up mode).
    void set_scenery_offset(int x, int y);
    int get_scenery_offset_x() const { return m_scenery_offset_x; }
    int get_scenery_offset_y() const { return m_scenery_offset_y; }
    // Null (logged) while the scene has no scenery.
    Scenery* get_scenery() const;
    bool has_scenery() const { return m_scenery != nullptr; }
    // Restores the manifest's order of the sprites.
    void sort_sprites();
    // Scene depth (between the current camera's planes) at a screen point.
    float get_z_value(int x, int y) const;
    std::string get_sprite_id(int x, int y) const;

    // Refused (logged, false) for ids the scene lacks.
    bool set_current_height_map(const std::string& id);
    Heightmap* get_current_height_map() const { return m_current_height_map; }
    bool set_current_collision_map(const std::string& id);
    Area_map* get_current_collision_map() const { return m_current_collision_map; }
    Area_map* get_area_map(const std::string& id) const;

    // The camera that matches the backgrounds; null (logged) without one.
    Camera* get_adventure_camera() const;
    Camera* get_current_camera() const { return m_current_camera; }
    // Another camera than the adventure camera begins close-up mode (the
    // background is stretched over the screen). Refused for unknown names.
    bool set_current_camera(const std::string& name);
    bool get_close_up_mode() const { return m_close_up_mode; }
    const std::string& get_adventure_camera_name() const { return m_adventure_camera_name; }

    // Replaces the scene's irradiance volume by one loaded from the resource.
    // When that fails (logged) the scene is left without a volume.
    bool load_irradiance(const std::string& resource_id);

    // The audio listener follows this object from the next update on.
    void set_listener_object(Character* character) { m_listener_object = character; }
    Character* get_listener_object() const { return m_listener_object; }
    // Clears the listener object and puts the audio listener at the position,
    // oriented like the current camera (its look and up vectors).
    void set_listener_position(const Vector3& position);
    void set_listener_position(float x, float y, float z) { set_listener_position(Vector3(x, y, z)); }

    // Links the character effect to the irradiance variant when on and the
    // scene has a volume, else to the direct-light one.
    void enable_irradiance(bool on);
    // Whether models are lit from the volume: there is one and irradiance is
    // enabled.
    bool uses_irradiance() const;
    // Links "standard" to the effect that lights models in this scene.
    void link_model_effect() const;
    bool is_irradiance_enabled() const { return m_irradiance_enabled; }
    // The volume, or null without one.
    const Irradiance_volume* get_irradiance_volume() const { return m_irradiance.get(); }
    // The light for a model's shadow at `position`: the direction towards the
    // dominant light (its z raised to at least 0.7, so light comes from
    // above) and the colour a shadow leaves. Without a volume, and outside
    // it, the direction is (1, 1, 1) / sqrt(3); the colour is then 0.5
    // without a volume and 1 outside it.
    void get_light_setup(Vector3& direction, Vector3& colour, const Vector3& position) const;
    // Hands the volume's light at `point` (a model's bounding-box centre) to
    // the renderer for the model drawn next, when the scene has a volume and
    // irradiance is enabled; outside the volume every coefficient is 0.
    void apply_irradiance(const Vector3& point) const;
    void set_scene_cloud(const Vector3& direction, const Vector3& scale);
    void get_scene_cloud(Vector3& direction, Vector3& scale) const;

    // Two debug lines with the on-screen display: the screen's corners in
    // scenery pixels.
    void update_OSD();

    // A character with a model file, appended to the scene's characters
    // (which the scene owns until it unloads). Refused (logged, null,
    // nothing appended) for an identifier in use or a model that cannot be
    // loaded.
    Character* create_char(const std::string& id, const std::string& model_resource_id);
    // The first character of that identifier, or null.
    Character* get_char(const std::string& id) const;
    int get_char_count() const { return static_cast<int>(m_characters.size()); }
    // Null for an index outside the characters.
    Character* get_char_by_index(int index) const;
    // Puts the character at (x, y) on the ground, facing `direction`
    // (radians). Refused (logged, false) without a character.
    bool place_char(Character* character, float x, float y, float direction);
    bool set_char_z_offset(Character* character, float z);

    // The characters as routing sees them.
    int get_character_count() const override { return get_char_count(); }
    Routing_characters::Obstacle get_character(int index) const override;

private:
    friend class Task_heightmap;
    friend class Task_areamap;
    friend class Task_sprite;
    friend class Task_lighting_irr;

    void build_cameras();
    // Puts the audio listener there, oriented like the current camera.
    void place_listener(const Vector3& position) const;
    void queue_task(Task* task, int priority);
    void apply_camera_planes() const;
    // Whether this scene's id marks the process as one that skips sprites.
    static bool skips_sprites(const std::string& scene_id);

    std::unique_ptr<Scenery> m_scenery;
    int m_scenery_offset_x = 0;
    int m_scenery_offset_y = 0;
    std::map<std::string, std::unique_ptr<Heightmap>> m_height_maps;
    Heightmap* m_current_height_map = nullptr;
    std::map<std::string, std::unique_ptr<Area_map>> m_area_maps;
    Area_map* m_current_collision_map = nullptr;
    std::map<std::string, std::unique_ptr<Camera>> m_cameras;
    Camera* m_current_camera = nullptr;
    Character* m_listener_object = nullptr;
    std::string m_adventure_camera_name;
    bool m_close_up_mode = false;
    std::unique_ptr<Irradiance_volume> m_irradiance;
    bool m_irradiance_enabled = true;
    std::list<Task*> m_load_tasks;
    bool m_resources_loaded = false;
    std::vector<std::unique_ptr<Character>> m_characters;
    Vector3 m_scene_cloud_direction{1, 1, 1};
    Vector3 m_scene_cloud_scale{0.001f, 0.001f, 0.001f};

    // Read by the sprite tasks on the load worker.
    static std::atomic<bool> s_skip_sprites;
};
