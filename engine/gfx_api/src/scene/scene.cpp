/*
 * Builds a scene from its id. Unless the id is one of a fixed list of script-only scenes, it reads
 * the manifest resource id + "/scene", and it reads the neighbour scene ids out of that manifest.
 */
#include "scene/scene.h"

#include "config/config_file.h"

#include <algorithm>
#include <iterator>

namespace {

// Scenes made by scripts alone (menus, the opening and closing films): they
// have no resource folder and so no manifest.
const char* const k_scenes_without_manifest[] = {
    "scenes/main_menu", "scenes/intro_film", "scenes/closing_film", "scenes/credits",
};

} // namespace

bool Scene::has_no_manifest(const std::string& scene_id)
{
    return std::find(std::begin(k_scenes_without_manifest), std::end(k_scenes_without_manifest), scene_id) !=
           std::end(k_scenes_without_manifest);
}

// The manifest object is made even when nothing is read, so get_manifest never answers null.
Scene::Scene(const std::string& scene_id) : m_scene_manifest(std::make_unique<Config_file>()), m_scene_id(scene_id)
{
    if (!has_no_manifest(scene_id))
        m_scene_manifest->read_resource(scene_id + "/scene");
}

Scene::~Scene() = default;

Stringvec Scene::get_neighbors()
{
    Stringvec neighbours;
    if (!m_scene_manifest->has_section("neighbor_scenes"))
        return neighbours;
    // The values come in the order the section's keys are given, and the keys themselves are
    // dropped.
    for (const std::string& key : m_scene_manifest->get_keys_of_section("neighbor_scenes"))
        neighbours.push_back(m_scene_manifest->get_value("neighbor_scenes." + key));
    return neighbours;
}
