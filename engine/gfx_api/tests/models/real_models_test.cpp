// The public models the engine is measured on: each loads with its
// measured joints and clip lengths, and its poses and skinned vertices
// agree with a reference computed straight from the file.

#include "animation/animation_control.h"
#include "filesystem_provider.h"
#include "gltf_reference.h"
#include "model_test_support.h"
#include "models/animation.h"
#include "models/mesh_deformer.h"
#include "models/model_file.h"
#include "resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Values measured for each public model. vertices is the single mesh's vertex count, joints the
// skin's joint count and bones the engine skeleton's bone count, larger than joints for every
// input listed. index_bytes is the file's index size, and clips gives name and duration in file
// order.
struct Real_input
{
    const char* label;
    std::string path;
    size_t vertices;
    int joints;
    int bones;
    int index_bytes;
    std::vector<std::pair<std::string, float>> clips;
};

std::vector<Real_input> real_inputs(const std::string& wuson)
{
    std::vector<Real_input> inputs = {
        {"Fox", model_test::fox_path(), 1728, 24, 26, 4, {{"Survey", 3.4167f}, {"Walk", 0.7083f}, {"Run", 1.1583f}}},
        {"CesiumMan", model_test::cesium_man_path(), 3273, 19, 22, 2, {{"", 2.0f}}},
        // Without normals each of its 8 triangles gets its own vertices.
        {"simple_skin", model_test::simple_skin_path(), 24, 2, 3, 2, {{"", 5.5f}}},
    };
    // An empty path means Testwuson could not be converted, and it is then left out.
    if (!wuson.empty())
        inputs.push_back({"Testwuson", wuson, 3205, 37, 40, 4,
                          {{"Wuson_Run", 0.9667f}, {"Wuson_Walk", 3.6f}, {"Wuson_Bind", 0.0f}}});
    return inputs;
}

// Resources rooted at a model's folder and the file cache, for one test.
class Model_cache
{
public:
    // The resource singleton comes first and its provider next, then the animation manager. The
    // destructor undoes this in reverse, so each loop case gets a fresh cache rooted at its
    // model's folder.
    explicit Model_cache(const std::string& folder) : m_provider(folder)
    {
        Resources::init_instance(false);
        Resources::get_instance()->add_resource_provider(&m_provider);
        Animation_manager::init_instance();
    }
    ~Model_cache()
    {
        Animation_manager::release();
        Resources::get_instance()->remove_resource_provider(&m_provider);
        Resources::release();
    }

private:
    Filesystem_provider m_provider;
};

// For "a/b/fox.gltf" this gives "a/b", and name_of gives "fox.gltf". With no '/', rfind returns
// npos, and both give the whole path: npos + 1 wraps to 0.
std::string folder_of(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

std::string name_of(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Climbs parents until the parent is negative. It is true when the root-motion bone is the bone
// itself or any of its ancestors.
bool below_root(const Model_skeleton& skeleton, int bone)
{
    for (; bone >= 0; bone = skeleton.bones[bone].parent)
        if (bone == skeleton.root_motion_bone)
            return true;
    return false;
}

// The largest absolute coordinate of any vertex. It scales the tolerance, so an extent of 100
// allows 0.02.
float extent(const Model_file& file)
{
    float largest = 0;
    for (const Model_mesh& mesh : file.meshes)
        for (const Model_vertex& v : mesh.vertices)
            for (float c : v.position)
                largest = std::max(largest, std::fabs(c));
    return largest;
}

} // namespace

TEST(Real_models, each_loads_with_its_measured_joints_nodes_vertices_and_clip_lengths)
{
    Temp_dir converted;
    for (const Real_input& input : real_inputs(model_test::convert_testwuson(converted)))
    {
        SCOPED_TRACE(input.label);
        // A missing public model counts as a failure, but the remaining inputs are still checked.
        if (!System_info::file_exists(input.path))
        {
            ADD_FAILURE() << input.path << " is missing (packages assimp-testmodels, assimp-utils)";
            continue;
        }
        std::string error;
        const std::unique_ptr<Model_file> file = Model_file::read_path(input.path, error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->joint_count, input.joints);
        EXPECT_EQ(file->skeleton.get_bone_count(), input.bones);
        ASSERT_EQ(file->meshes.size(), 1u);
        EXPECT_EQ(file->meshes[0].vertices.size(), input.vertices);
        EXPECT_FALSE(file->meshes[0].rigid);
        EXPECT_EQ(file->meshes[0].file_index_bytes, input.index_bytes);
        ASSERT_EQ(file->clips.size(), input.clips.size());
        for (size_t c = 0; c < input.clips.size(); ++c)
        {
            EXPECT_EQ(file->clips[c].name, input.clips[c].first);
            EXPECT_NEAR(file->clips[c].duration, input.clips[c].second, 1e-4);
        }
        // Every input must have a root-motion bone.
        EXPECT_GE(file->skeleton.root_motion_bone, 0);
    }
}

TEST(Real_models, the_root_motion_bone_is_the_first_joint_whose_parent_is_no_joint)
{
    Temp_dir converted;
    const std::string wuson = model_test::convert_testwuson(converted);
    std::string error;
    const std::unique_ptr<Model_file> fox = Model_file::read_path(model_test::fox_path(), error);
    ASSERT_TRUE(fox);
    EXPECT_EQ(fox->skeleton.bones[fox->skeleton.root_motion_bone].name, "_rootJoint");
    if (wuson.empty())
        GTEST_SKIP() << "Testwuson could not be converted";
    const std::unique_ptr<Model_file> creature = Model_file::read_path(wuson, error);
    ASSERT_TRUE(creature);
    // Two top joints under the animated non-joint "Root": the first of the
    // skin's joint list wins.
    EXPECT_EQ(creature->skeleton.bones[creature->skeleton.root_motion_bone].name, "Spine_Back01");
}

TEST(Real_models, poses_and_skinned_vertices_match_the_reference_sampler)
{
    Temp_dir converted;
    const std::string wuson = model_test::convert_testwuson(converted);
    struct Case
    {
        std::string path;
        std::string clip_id_suffix;
        int reference_clip;
        double time;
    };
    // reference_clip indexes the file's animations in file order. Fox lists Survey, Walk, Run, so
    // Walk is 1; Testwuson lists Wuson_Run first, so Wuson_Walk is also 1.
    std::vector<Case> cases = {
        {model_test::fox_path(), "#Walk", 1, 0.3},
        {model_test::fox_path(), "#Survey", 0, 2.9},
        {model_test::cesium_man_path(), "", 0, 1.3},
        {model_test::simple_skin_path(), "", 0, 2.2},
    };
    if (!wuson.empty())
        cases.push_back({wuson, "#Wuson_Walk", 1, 1.7});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + c.clip_id_suffix);
        // Missing models are skipped without a failure here; the first test reports them.
        if (!System_info::file_exists(c.path))
            continue;
        Model_cache cache(folder_of(c.path));
        Animation* animation = Animation_manager::get_instance()->get_animation(name_of(c.path) + c.clip_id_suffix);
        ASSERT_NE(animation, nullptr);
        const Model_file& file = *animation->get_file();

        // The clock is set to c.time. get_motion then gives the ground travel that the object
        // carries instead of the root-motion bone.
        Animation_control control(animation, file.skeleton, 0.0);
        control.set_clock(c.time);
        const Vector3 travel = control.get_motion();
        // Sampling writes over the rest pose, so any channel the clip leaves out keeps its rest
        // value.
        Local_pose pose = file.skeleton.rest_pose();
        control.sample(pose);
        std::vector<Matrix> world;
        file.skeleton.build_world_pose(pose, Matrix(), world);

        tinygltf::Model reference;
        ASSERT_TRUE(gltf_reference::load(c.path, reference));
        const std::vector<gltf_reference::Mat4> global =
            gltf_reference::global_matrices(reference, c.reference_clip, c.time);
        const float tolerance = extent(file) * 2e-4f;
        int skinned_node = -1;
        for (size_t node = 0; node < reference.nodes.size(); ++node)
        {
            // Unnamed reference nodes are looked up as "node<index>", so node 5 is "node5". Nodes
            // with no bone are skipped.
            const int bone = file.skeleton.find_bone(reference.nodes[node].name.empty()
                                                         ? "node" + std::to_string(node)
                                                         : reference.nodes[node].name);
            if (bone < 0)
                continue;
            // The root-motion bone and what hangs from it stay at their
            // ground-plane place of time 0: the object travels instead.
            Vector3 expected = gltf_reference::to_engine(global[node][12], global[node][13], global[node][14]);
            if (below_root(file.skeleton, bone))
                expected = expected - travel;
            EXPECT_NEAR(world[bone]._41, expected.x, tolerance) << reference.nodes[node].name;
            EXPECT_NEAR(world[bone]._42, expected.y, tolerance) << reference.nodes[node].name;
            EXPECT_NEAR(world[bone]._43, expected.z, tolerance) << reference.nodes[node].name;
            // The last node with both a skin and a mesh is the one whose vertices get compared.
            if (reference.nodes[node].skin >= 0 && reference.nodes[node].mesh >= 0)
                skinned_node = static_cast<int>(node);
        }
        ASSERT_GE(skinned_node, 0);
        const std::vector<Vector3> expected = gltf_reference::skinned_positions(reference, skinned_node, global);
        const Model_mesh& mesh = file.meshes[0];
        if (mesh.vertices.size() != expected.size())
            continue; // simple_skin's flat-shaded triangles have vertices of their own; its joints are checked above
        std::vector<Matrix> composites;
        // The world pose is rebuilt with the travel added back as a translation in the fourth row.
        // The skinned vertices then sit where the reference puts them, root motion included.
        const Matrix moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, travel.x, travel.y, travel.z, 1);
        file.skeleton.build_world_pose(pose, moved, world);
        compute_composites(mesh, world, composites);
        std::vector<Model_vertex> deformed(mesh.vertices.size());
        deform_vertices(mesh, composites, deformed.data());
        float worst = 0;
        // worst is the largest per-axis difference over all vertices, checked against the same
        // extent-scaled tolerance as the bones.
        for (size_t v = 0; v < expected.size(); ++v)
        {
            worst = std::max(worst, std::fabs(deformed[v].position[0] - expected[v].x));
            worst = std::max(worst, std::fabs(deformed[v].position[1] - expected[v].y));
            worst = std::max(worst, std::fabs(deformed[v].position[2] - expected[v].z));
        }
        EXPECT_LT(worst, tolerance);
    }
}
