/* Scenes, the scene manager, cameras and adventure scenes. */
%{
#include "scene/adventure_scene.h"
#include "scene/granny_camera_reader.h"
#include "scene/scene.h"
#include "scene/scene_manager.h"
%}

/* Scenes belong to the scene manager; a factory's new scene to its caller.
 * Scripts do not derive factories. */
%newobject Scene_factory::create_scene;
%newobject Default_scene_factory::create_scene;
%ignore Scene_manager::set_load_queue;
%ignore Scene_manager::set_physical_memory;
%include "scene/scene.h"
%include "scene/scene_manager.h"

%include "scene/camera_bindings.i"

%ignore Adventure_scene::k_memory_demand;
/* Routing reads the characters through its own interface. */
%warnfilter(401) Adventure_scene;
%ignore Adventure_scene::get_character_count;
%ignore Adventure_scene::get_character;
/* The volume and the per-model lighting step are the engine's. */
%ignore Adventure_scene::get_irradiance_volume;
%ignore Adventure_scene::apply_irradiance;
%include "scene/adventure_scene.h"

/* Cameras read from model files; the data belongs to its reader. */
%include "scene/granny_camera_reader.h"
