#pragma once

// Shared by the parts of the glTF reader: accessor readers and the change of
// axes into model space. Only the reader's sources include tinygltf.

#include "models/extended_data.h"
#include "models/pose_math.h"

#include <tiny_gltf.h>

#include <cstdint>
#include <string>
#include <vector>

class Model_file;

namespace gltf_reading {

// glTF is in metres with y up and z forward; model space is centimetres with
// x forward, y left and z up: p = 100 (z, x, y). The change is a rotation,
// so windings and handedness keep their sense.
inline Vector3 to_model_point(double x, double y, double z)
{
    return Vector3(static_cast<float>(100.0 * z), static_cast<float>(100.0 * x), static_cast<float>(100.0 * y));
}
inline Vector3 to_model_direction(double x, double y, double z)
{
    return Vector3(static_cast<float>(z), static_cast<float>(x), static_cast<float>(y));
}
inline Quaternion to_model_rotation(double x, double y, double z, double w)
{
    return quaternion_normalize(Quaternion{static_cast<float>(z), static_cast<float>(x), static_cast<float>(y),
                                           static_cast<float>(w)});
}
inline Vector3 to_model_scale(double x, double y, double z)
{
    return Vector3(static_cast<float>(z), static_cast<float>(x), static_cast<float>(y));
}
// A column-major glTF matrix (16 numbers) as a row-vector model-space matrix.
Matrix to_model_matrix(const double* column_major);

// Every element of an accessor as floats, `components` per element
// (normalised integers are scaled to 0..1 or -1..1). False with `error` set
// for a missing or malformed accessor.
bool read_floats(const tinygltf::Model& model, int accessor, int components, std::vector<float>& out,
                 std::string& error);
// Every element of an integer accessor (indices, joints), `components` per element.
bool read_uints(const tinygltf::Model& model, int accessor, int components, std::vector<uint32_t>& out,
                std::string& error);

Extended_data read_extras(const tinygltf::Value& extras);

// The name a node goes by: its own, or "node<index>".
std::string node_name(const tinygltf::Model& model, int node);

bool read_meshes(const tinygltf::Model& model, const std::vector<int>& bone_of_node, Model_file& file,
                 std::string& error);
bool read_clips(const tinygltf::Model& model, Model_file& file, std::string& error);

} // namespace gltf_reading
