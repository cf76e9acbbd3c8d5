#pragma once

#include "math/math_types.h"
#include "models/model_file.h"

#include <vector>

// Skinning on the processor: the matrices that carry each binding's vertices
// from the mesh's bind space into the world (the binding's inverse bind
// matrix times its bone's world matrix), and the vertices moved by them,
// normals renormalised.
void compute_composites(const Model_mesh& mesh, const std::vector<Matrix>& world_pose, std::vector<Matrix>& composites);
void deform_vertices(const Model_mesh& mesh, const std::vector<Matrix>& composites, Model_vertex* out);

// The world-space box of a mesh: each binding's box carried by its bone's
// world matrix, extending `min` and `max`.
void extend_mesh_box(const Model_mesh& mesh, const std::vector<Matrix>& world_pose, Vector3& min, Vector3& max);

// Whether the ray from `origin` along `direction` enters the box: the x face
// it would enter is tried first, then y, then z; a face counts when the
// crossing lies within the box's other two extents.
bool ray_meets_box(const Vector3& origin, const Vector3& direction, const Vector3& min, const Vector3& max);

// Whether the segment from `origin` to `origin + direction` meets the
// triangle (either side); `t` is where, 0 to 1 along the segment.
bool ray_intersects_triangle_at(const Vector3& origin, const Vector3& direction, const Vector3& a, const Vector3& b,
                                const Vector3& c, float& t);
