// Model objects without a device: placement, bones, boxes, picking, masks
// and the refusals of bad files and calls.

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "models/model_file.h"
#include "models/walker_fixture.h"

#include <cfloat>
#include <cmath>

using model_test::Walker_test;

TEST_F(Walker_test, set_direction_writes_the_mirrored_rows_at_the_scale)
{
    ASSERT_TRUE(m_object->set_scale(2.0f));
    struct Case
    {
        float angle;
        Matrix rows;
    };
    // At scale 2 and heading 0 the y row is negated, a mirror. At π/2 the x and y rows become (0,
    // 2) and (2, 0), so the mirror stays and the scale multiplies every written entry.
    const Case cases[] = {
        {0.0f, Matrix(2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1)},
        {1.5707964f, Matrix(0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        m_object->set_direction(c.angle);
        const Matrix m = m_object->get_transform();
        // Reads all 16 floats through &_11, relying on Matrix storing _11 to _44 contiguously.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR((&m._11)[i], (&c.rows._11)[i], 1e-6) << c.angle << " element " << i;
        EXPECT_NEAR(m_object->get_direction(), c.angle, 1e-6);
    }
    // A new scale keeps the heading.
    ASSERT_TRUE(m_object->set_scale(0.5f));
    EXPECT_NEAR(m_object->get_transform()._12, 0.5f, 1e-6);
    EXPECT_NEAR(m_object->get_direction(), 1.5707964f, 1e-6);
    // Zero and negative scales return false and leave the 0.5 scale in place.
    EXPECT_FALSE(m_object->set_scale(0.0f));
    EXPECT_FALSE(m_object->set_scale(-1.0f));
    EXPECT_EQ(m_object->get_scale(), 0.5f);
}

TEST_F(Walker_test, without_a_height_map_the_ground_is_at_zero)
{
    m_object->set_z_offset(3.0f);
    m_object->set_position(40.0f, -7.0f);
    EXPECT_EQ(m_object->get_x(), 40.0f);
    EXPECT_EQ(m_object->get_y(), -7.0f);
    // With no height map the ground is 0, so the absolute height equals the offset until
    // set_z_absolute overrides it.
    EXPECT_EQ(m_object->get_z_absolute(), 3.0f);
    m_object->set_z_offset(3.5f);
    EXPECT_EQ(m_object->get_z_absolute(), 3.5f);
    m_object->set_z_absolute(-2.0f);
    EXPECT_EQ(m_object->get_z_absolute(), -2.0f);
    EXPECT_EQ(m_object->get_model_z(), 0.0f);
}

TEST_F(Walker_test, bones_boxes_and_picking_follow_the_pose_and_the_placement)
{
    EXPECT_EQ(m_object->get_bone_index("Head"), 3);
    EXPECT_EQ(m_object->get_bone_index("Tail"), -1);
    Matrix head;
    ASSERT_TRUE(m_object->get_bone_transform(3, head));
    // Head is 0.5 + 0.3 m above Bip01 along glTF y, which becomes engine z 80 in the translation
    // row.
    EXPECT_NEAR(head._43, 80.0f, 1e-4);
    EXPECT_FALSE(m_object->get_bone_transform(-1, head));
    EXPECT_FALSE(m_object->get_bone_transform(m_object->get_skeleton()->get_bone_count(), head));

    // The body's boxes (10 around Bip01 and around the head at 80) and the
    // lamp (5 around (0, 50, 0)), extending what the caller set up.
    Vector3 min(FLT_MAX, FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    m_object->get_bounding_box(min, max);
    // Body boxes of half size 10 around (0, 0, 0) and (0, 0, 80) give z −10..90 and x, y −10..10;
    // the lamp at glTF x 0.5 sits at engine y 50 ±5, raising max y to 55.
    const float expected[6] = {-10, -10, -10, 10, 55, 90};
    const float found[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(found[i], expected[i], 1e-3) << i;
    // The box only grows: min.x −100 is already below −10 and stays, while max.x 0 rises to the
    // body's 10.
    Vector3 small_min(-100, 0, 0), small_max(0, 100, 100);
    m_object->get_bounding_box(small_min, small_max);
    EXPECT_EQ(small_min.x, -100.0f);
    EXPECT_NEAR(small_max.x, 10.0f, 1e-3);

    struct Case
    {
        Vector3 origin, direction;
        bool hit;
    };
    // Going down the cases: the head box spans z 70..90, z 40 falls between the body's boxes (top
    // 10, bottom 70), the third segment stops at x 50 short of x 10, and the last drops through
    // the lamp at y 50.
    const Case cases[] = {
        {Vector3(100, 0, 80), Vector3(-200, 0, 0), true},
        // Inside the meshes' box, between the body's two boxes.
        {Vector3(100, 0, 40), Vector3(-200, 0, 0), false},
        // Short of the model: a segment, not a ray.
        {Vector3(100, 0, 80), Vector3(-50, 0, 0), false},
        {Vector3(0, 50, 200), Vector3(0, 0, -300), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_object->ray_test(c.origin, c.direction), c.hit) << c.origin.z << " " << c.direction.x;

    // Moved and turned, the picture follows.
    m_object->set_direction(1.5707964f);
    m_object->set_position(1000.0f, 0.0f);
    // Turned to π/2 and moved to x 1000, model x runs along world y, so the head is met from +y at
    // (1000, 0, 80) and nothing remains near x 0.
    EXPECT_FALSE(m_object->ray_test(Vector3(100, 0, 80), Vector3(-200, 0, 0)));
    EXPECT_TRUE(m_object->ray_test(Vector3(1000, 100, 80), Vector3(0, -200, 0)));
    m_object->set_visible(false);
    // Hidden, the same ray that hit now misses.
    EXPECT_FALSE(m_object->ray_test(Vector3(1000, 100, 80), Vector3(0, -200, 0)));
}

TEST_F(Walker_test, reset_gives_a_new_empty_tree_and_keeps_the_model)
{
    // Counts on_model_loaded calls so the test can see reset run the load hook a second time.
    struct Counting : Granny_object
    {
        int loaded = 0;
        void on_model_loaded() override { ++loaded; }
    };
    Counting object;
    ASSERT_TRUE(object.load_granny_file("walker.gltf"));
    EXPECT_EQ(object.loaded, 1);
    Anim_tree* tree = object.get_animation_tree();
    tree->set_root(tree->make_node<Anim_tree_animation>("walk", clip("walk")));
    object.reset();
    EXPECT_EQ(object.loaded, 2);
    EXPECT_FALSE(object.get_animation_tree()->has_node("walk"));
    EXPECT_EQ(object.get_animation_tree()->get_root(), nullptr);
    // The two masks come from the nodes' TrackMaskHead and TrackMaskEyes extras and survive the
    // reset, as does the resource id.
    EXPECT_EQ(object.list_track_masks().size(), 2u);
    EXPECT_EQ(object.get_resource_id(), "walker.gltf");
}

TEST_F(Walker_test, bad_files_and_second_loads_are_refused)
{
    // The fixture has already loaded m_object, so a second load is refused and the failed check is
    // logged.
    EXPECT_FALSE(m_object->load_granny_file("walker.gltf"));
    EXPECT_TRUE(m_log.contains("!m_animation_tree"));

    // A GLB header's magic and version followed by junk bytes instead of chunks.
    ASSERT_TRUE(System_info::write_file(m_data.path() + "/broken.glb", std::string("glTF\x02\0\0\0", 8) + "junk"));
    // Valid JSON with only an asset entry, so reading passes and the load fails at the model
    // check.
    ASSERT_TRUE(System_info::write_file(m_data.path() + "/empty.gltf", "{\"asset\":{\"version\":\"2.0\"}}"));
    struct Case
    {
        const char* id;
        const char* logged;
    };
    const Case cases[] = {
        {"missing.glb", "m_animation != 0"},
        {"broken.glb", "m_animation != 0"},
        {"empty.gltf", "m_model_index != -1"},
        {"walker.gltf#dance", "has no clip \"dance\""},
    };
    for (const Case& c : cases)
    {
        Granny_object object;
        EXPECT_FALSE(object.load_granny_file(c.id)) << c.id;
        EXPECT_TRUE(m_log.contains(c.logged)) << c.id;
        EXPECT_EQ(object.get_animation_tree(), nullptr);
    }
    // The file is read once, however many ids name it.
    EXPECT_EQ(clip("walk")->get_file(), clip("nod")->get_file());
    EXPECT_NEAR(clip("nod")->get_animation_length(), 2.0f, 1e-6);
    EXPECT_NEAR(Animation_manager::get_instance()->get_animation("walker.gltf")->get_animation_length(), 1.0f, 1e-6);
}

TEST_F(Walker_test, meshes_beyond_sixteen_bit_indices_are_left_out)
{
    model_test::Gltf_builder b;
    const int big = b.add_node("big");
    const int small = b.add_node("small");
    std::vector<float> positions, normals;
    // 70002 vertices exceed the 65536 a 16-bit index reaches; this mesh has only positions and
    // normals, with no indices or material.
    for (int i = 0; i < 70002; ++i)
    {
        positions.insert(positions.end(), {float(i % 3), float(i / 3 % 2), 0.0f});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
    }
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = b.add_floats(positions, TINYGLTF_TYPE_VEC3);
    primitive.attributes["NORMAL"] = b.add_floats(normals, TINYGLTF_TYPE_VEC3);
    tinygltf::Mesh mesh;
    mesh.primitives.push_back(primitive);
    b.model().meshes.push_back(mesh);
    // Mesh 0 is pushed by hand, so the box added next becomes mesh 1 on node "small".
    b.model().nodes[big].mesh = 0;
    b.add_boxes(small, {{0, 0, 0}}, 0.1f);
    ASSERT_TRUE(System_info::write_file(m_data.path() + "/big.gltf", b.json()));
    std::string error;
    const std::unique_ptr<Model_file> file = Model_file::read_path(m_data.path() + "/big.gltf", error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->meshes.size(), 1u);
    // Only the box survives, named after its node; the oversized mesh is dropped with a log line
    // rather than failing the whole read.
    EXPECT_EQ(file->meshes[0].name, "small");
    EXPECT_TRUE(m_log.contains("has 70002 vertices, more than 16-bit indices reach"));
}
