/* Cameras: view and projection of a viewpoint and the conversions between
 * world, camera and screen space. The conversions and the matrix getters
 * fill a Vector4 or Matrix the script passes in. */
%{
#include "scene/adventure_camera.h"
#include "scene/camera.h"
%}

/* Scenes build their cameras from their manifests themselves. */
%ignore Camera::set_from_manifest;
%include "scene/camera.h"
%include "scene/adventure_camera.h"

%include <factory.i>

/* A scene's cameras reach scripts as what they are: the adventure camera
 * with its camera range. */
%factory(Camera* Adventure_scene::get_adventure_camera, Adventure_camera, Camera);
%factory(Camera* Adventure_scene::get_current_camera, Adventure_camera, Camera);
