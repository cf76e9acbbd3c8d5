#pragma once

#include "math/math_types.h"

#include <memory>
#include <string>
#include <vector>

// A camera found in a model file, in the engine's frame and units, ready for
// a scene manifest's camera section.
struct Granny_camera_data
{
    std::string name;
    Vector3 look_vector;
    Vector3 up_vector;
    Vector3 camera_pos;
    float horizontal_viewing_angle = 0.0f;
    float backplane_z = 0.0f;
    float frontplane_z = 0.0f;
};

// Collects the cameras of glTF 2.0 files (.gltf or .glb), for tools that
// check scene manifests against the 3-D scenes they were rendered from.
//
// Every node of the file's default scene (else its first scene; without
// scenes, of every root node) that
// carries a perspective camera with an aspect ratio and a far plane gives
// one camera, in scene order, depth first; other cameras are skipped. A
// camera looks along its node's -z and has +y up, at the node's global
// position. glTF's frame (metres, y up) maps to the engine's (cm, z up) as
// the scene generator maps its scenes: engine = 100 (x, z, y). The
// horizontal angle is 2 atan(aspect tan(yfov / 2)), the planes are znear
// and zfar in cm. The name is the node's, else the camera's.
class Granny_camera_reader
{
public:
    Granny_camera_reader();
    ~Granny_camera_reader();

    // Appends the cameras of the file (a path; else a resource id). A file
    // that cannot be read adds nothing (logged as a warning) and answers
    // false.
    bool load_cameras_from_file(const std::string& file_name);
    int get_number_of_cameras() const { return static_cast<int>(m_cameras.size()); }
    // Null when the index is not below the count.
    Granny_camera_data* get_camera_data(int index) const;

private:
    std::vector<std::unique_ptr<Granny_camera_data>> m_cameras;
};
