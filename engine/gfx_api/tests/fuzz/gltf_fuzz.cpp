// Feeds arbitrary bytes to the glTF model reader (external files missing).
// What it accepts must hold together: indices inside the vertices,
// influences inside the bindings, parents before children, and clips that
// sample and meshes that skin without reading outside what was read.

#include "models/mesh_deformer.h"
#include "models/model_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool no_external_file(const std::string&, std::vector<uint8_t>&, void*)
{
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const std::unique_ptr<Model_file> file = Model_file::read_memory(data, size, no_external_file, nullptr, error);
    if (!file)
        return 0;
    const Model_skeleton& skeleton = file->skeleton;
    for (size_t i = 0; i < skeleton.bones.size(); ++i)
        if (skeleton.bones[i].parent >= static_cast<int>(i))
            std::abort();
    Local_pose pose = skeleton.rest_pose();
    for (const Animation_clip& clip : file->clips)
    {
        const std::vector<int> binding = clip.bind(skeleton);
        for (float t : {0.0f, clip.duration * 0.5f, clip.duration, clip.duration + 1.0f})
            clip.sample(t, binding, pose);
    }
    std::vector<Matrix> world;
    skeleton.build_world_pose(pose, Matrix(), world);
    float sum = 0.0f;
    for (const Model_mesh& mesh : file->meshes)
    {
        for (uint32_t index : mesh.indices)
            if (index >= mesh.vertices.size())
                std::abort();
        if (!mesh.rigid)
        {
            if (mesh.influence_start.size() != mesh.vertices.size() + 1)
                std::abort();
            for (const Bone_influence& influence : mesh.influences)
                if (influence.binding >= mesh.bindings.size())
                    std::abort();
        }
        for (const Bone_binding& binding : mesh.bindings)
            if (binding.bone < 0 || binding.bone >= skeleton.get_bone_count())
                std::abort();
        std::vector<Matrix> composites;
        compute_composites(mesh, world, composites);
        std::vector<Model_vertex> out(mesh.vertices.size());
        deform_vertices(mesh, composites, out.data());
        for (const Model_vertex& v : out)
            sum += v.position[0];
    }
    return sum == 1.0e30f ? 1 : 0;
}
