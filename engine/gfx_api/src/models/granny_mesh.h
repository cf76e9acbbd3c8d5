#pragma once

#include "device/gpu_buffer.h"
#include "models/model_file.h"
#include "models/model_material.h"

#include <cstdint>
#include <memory>
#include <vector>

// A model object's record of one mesh: device buffers, a material per
// triangle group, and the skinned vertices of the last pose they were made
// for (deformable meshes).
struct Granny_mesh
{
    const Model_mesh* mesh = nullptr;
    std::unique_ptr<Index_buffer> index_buffer;
    std::unique_ptr<Vertex_buffer> vertex_buffer;
    std::vector<Model_material_entry> materials;
    std::vector<Model_vertex> deformed;
    uint64_t deformed_serial = 0;
    uint64_t uploaded_serial = 0;
};
