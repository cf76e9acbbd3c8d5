// Model objects on the device: materials from extended data, skinning once
// per update, back faces culled, rigid meshes placed by their bones.

#include "animation/anim_tree.h"
#include "animation/anim_tree_animation.h"
#include "device/gpu_buffer.h"
#include "models/animation.h"
#include "models/gltf_builder.h"
#include "models/granny_object.h"
#include "models/model_file.h"
#include "models/model_material.h"
#include "scene/camera.h"
#include "scene_test_support.h"

#include <cfloat>
#include <cmath>

using scene_test::Hub_test;

namespace {

// The renderer's effects and lights without a scene.
class Bare_render : public Adventure_render
{
public:
    // render() does nothing, so draw_centre can draw one object straight into its own target. The
    // base class still holds the effects, lights, planes and transform set there.
    explicit Bare_render(Render_context* context) : Adventure_render(context) {}
    void render() override {}
};

// Each parameter is a different kind build_material deals with: a 4-float vector, a scalar, a
// vector marked ignore_artist_value, a 2-element array and a sampler. The material test below
// expects p_keep never to take the value from the extras, and p_pair never to become a setting.
const char* const k_test_effect =
    "#include \"adventure_quad.fxh\"\n"
    "vec4 p_tint = {1, 1, 1, 1};\n"
    "float p_one = 0;\n"
    "vec4 p_keep = {0.25, 0.25, 0.25, 0.25} < string ignore_artist_value = \"yes\"; >;\n"
    "float p_pair[2];\n"
    "sampler2D p_map;\n"
    "mat4 g_object_to_world_matrix = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n"
    "glsl vertex vs { in vec4 a_position; void main() { gl_Position = g_transform_matrix * a_position; } }\n"
    "glsl fragment fs { out vec4 c; void main() { c = p_tint * texture(p_map, vec2(0.5)) + p_keep * p_one; } }\n"
    "technique t { pass p { vertex = vs; fragment = fs; } }\n";

// The texture_object annotation makes the sampler's texture generated, not loaded. The test copies
// this text and turns "128,64" into "0,64" to get a noise texture that cannot be made.
const char* const k_noise_effect =
    "#include \"adventure_quad.fxh\"\n"
    "sampler2D p_noise < string texture_object = \"noise(128,64,true)\"; >;\n"
    "glsl vertex vs { in vec4 a_position; void main() { gl_Position = a_position; } }\n"
    "glsl fragment fs { out vec4 c; void main() { c = texture(p_noise, vec2(0.5)); } }\n"
    "technique t { pass p { vertex = vs; fragment = fs; } }\n";

using Object = tinygltf::Value::Object;

tinygltf::Value text(const std::string& value)
{
    return tinygltf::Value(value);
}

// Material extras hold vectors and arrays as JSON arrays of numbers. For example, {0.5, 0.25, 1,
// 1} becomes a four-element array.
tinygltf::Value numbers(const std::vector<double>& values)
{
    tinygltf::Value::Array array;
    for (double v : values)
        array.push_back(tinygltf::Value(v));
    return tinygltf::Value(array);
}

} // namespace

class Model_drawing : public Hub_test
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that context() exists when Bare_render is built on it.
        Hub_test::SetUp();
        m_render = new Bare_render(context());
    }

    // Draws `object` seen by `camera` into a 64 x 48 target and reads the
    // centre pixel (R, G, B).
    std::array<int, 3> draw_centre(Granny_object& object, const Camera& camera)
    {
        Render_context* c = context();
        // A 1 x 1 texture with every bit set is bound as g_extra_zbuffer of adventure_solid_dl for
        // this draw.
        std::unique_ptr<Texture> far_depth(c->create_texture(1, 1, TF_R5G6B5, 0));
        far_depth->set_texels({0xFF, 0xFF});
        Effect* solid = c->get_effect("adventure_solid_dl");
        solid->set_texture(solid->get_parameter_handle("g_extra_zbuffer"), far_depth.get());
        // The renderer's planes are taken from the camera, so its depth range matches the
        // projection used for the transform.
        m_render->set_near_plane(camera.get_frontplane_z());
        m_render->set_far_plane(camera.get_backplane_z());
        std::unique_ptr<Texture> target(c->create_texture(64, 48, TF_X8R8G8B8, Render_context::CTF_RENDER_TARGET));
        std::unique_ptr<Depth_buffer> depth(c->create_depth_buffer(Render_context::CDB_24BIT_8BITSTENCIL, target.get()));
        c->set_render_target(target.get());
        c->set_depth_buffer(depth.get());
        // The background is cleared to 0xFF000080. Read back as R, G, B, that is 0, 0, 0x80, which
        // the box test takes to mean nothing was drawn.
        c->clear_render_target(0xFF000080u);
        c->clear_depth_buffer(1.0f);
        c->begin_render();
        Matrix transform;
        camera.get_camera_transform_matrix(&transform);
        m_render->set_transform(transform);
        object.render();
        c->end_render();
        // Target and depth buffer are unbound before the target is locked and before the
        // unique_ptrs free them on return.
        c->set_depth_buffer(nullptr);
        c->set_render_target(nullptr);
        const Lock_pointer lock = target->lock(true);
        // The centre of 64 x 48 is row 24, column 32, at 4 bytes per pixel. scanline_width is the
        // row pitch in bytes. The bytes lie in memory as B, G, R, so they are swapped into R, G,
        // B.
        const uint8_t* p = static_cast<const uint8_t*>(lock.data) + 24 * lock.scanline_width + 32 * 4;
        std::array<int, 3> rgb = {p[2], p[1], p[0]};
        target->unlock();
        return rgb;
    }

    Adventure_render* m_render = nullptr;
};

TEST_F(Model_drawing, materials_come_from_the_extended_data_and_bad_data_gets_the_default)
{
    add_resource("effects/test_material.fx", k_test_effect);
    add_resource("effects/test_noise.fx", k_noise_effect);
    context()->register_effect("test_material", "effects/test_material.fx");
    context()->register_effect("test_noise", "effects/test_noise.fx");
    std::string bad_noise = k_noise_effect;
    // "128,64" is 6 characters, so the text becomes noise(0,64,true); the case list expects
    // exactly that in the log.
    bad_noise.replace(bad_noise.find("128,64"), 6, "0,64");
    add_resource("effects/test_bad_noise.fx", bad_noise);
    context()->register_effect("test_bad_noise", "effects/test_bad_noise.fx");
    // Both pictures lie in "m", the folder later passed to build_material, where pictures are
    // looked up by their bare names.
    add_resource("m/wood.dds", scene_test::dxt1_solid(4, 4));
    add_resource("m/bark.dds", scene_test::dxt1_solid(4, 4, 0x07E0));

    model_test::Gltf_builder b;
    b.add_node("chair");
    const Object shader_name = {{"Shader Name", text("wood")}};
    // The Windows path of EffectFile comes down to test_material.fx, the file registered above.
    // p_map names textures\bark.tga, which resolves to m/bark.dds.
    const Object effect = {{"EffectFile", text("C:\\fx\\test_material.fx")},
                           {"p_tint", numbers({0.5, 0.25, 1, 1})},
                           {"p_one", tinygltf::Value(2.0)},
                           {"p_keep", numbers({9, 9, 9, 9})},
                           {"p_map", text("textures\\bark.tga")}};
    b.add_material("wood", shader_name, "", "", {{"File Name", text("C:\\art\\wood.tga")}});
    b.add_material("unnamed map", shader_name, "", "", {{"Other", text("x")}});
    b.add_material("effect", effect);
    // The next two materials copy the good one with a single fault each: three numbers for the
    // 2-element p_pair, then a string for the numeric p_one.
    Object wrong_size = effect;
    wrong_size["p_pair"] = numbers({1, 2, 3});
    b.add_material("wrong size", wrong_size);
    Object wrong_type = effect;
    wrong_type["p_one"] = text("one");
    b.add_material("wrong type", wrong_type);
    b.add_material("noise", {{"EffectFile", text("test_noise.fx")}, {"p_noise", text("x")}});
    b.add_material("bad noise", {{"EffectFile", text("test_bad_noise.fx")}, {"p_noise", text("x")}});
    b.add_material("missing effect", {{"EffectFile", text("nowhere.fx")}});
    b.add_material("plain", {});
    add_resource("m/chair.gltf", b.json());
    std::string error;
    Animation* animation = Animation_manager::get_instance()->get_animation("m/chair.gltf");
    ASSERT_NE(animation, nullptr);
    const Model_file& file = *animation->get_file();

    Effect* standard = context()->get_effect("standard");
    Effect* test_material = context()->get_effect("test_material");
    Effect* test_noise = context()->get_effect("test_noise");
    struct Case
    {
        int material;
        Effect* effect;
        std::vector<std::string> settings;
        const char* logged;
    };
    // Material indices follow the add order, 0 to 8, and -1 asks for no material. Every fallback
    // case gets the standard effect with a single p_texture setting. The logged text of each case
    // must show up in the log. Material 1 has a picture entry with no "File Name" and falls back
    // with a failed "success" check. Material 8 has no extras and, like -1, falls back without any
    // log text.
    const Case cases[] = {
        {0, standard, {"p_texture"}, nullptr},
        {1, standard, {"p_texture"}, "Assertion failed! (success)."},
        // p_keep keeps its default; p_pair has no member.
        {2, test_material, {"p_tint", "p_one", "p_map"}, nullptr},
        {3, standard, {"p_texture"}, "new_param.elements == gr_variant.Type->ArrayWidth"},
        {4, standard, {"p_texture"}, "gr_variant.Type->Type == GrannyReal32Member"},
        // A generated texture (noise(128,64,true)), owned by the material.
        {5, test_noise, {"p_noise"}, nullptr},
        {6, standard, {"p_texture"}, "the noise texture \"noise(0,64,true)\" cannot be made"},
        {7, standard, {"p_texture"}, "the effect \"nowhere\" is missing"},
        {8, standard, {"p_texture"}, nullptr},
        {-1, standard, {"p_texture"}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.material);
        const Model_material_entry entry = build_material(context(), file, c.material, "m");
        EXPECT_EQ(entry.effect, c.effect);
        std::vector<std::string> names;
        for (const Parameter_setting& setting : entry.settings)
            names.push_back(setting.name);
        EXPECT_EQ(names, c.settings);
        if (c.logged)
        {
            EXPECT_TRUE(log_contains(c.logged));
        }
        // Texture settings must resolve to a texture, also in the fallback cases.
        for (const Parameter_setting& setting : entry.settings)
        {
            if (setting.type == EFFECT_PT_TEXTURE)
            {
                EXPECT_NE(setting.get_texture(), nullptr);
            }
        }
    }
    // Settings keep the order of the case list, so for material 2 p_tint is index 0 and p_map is
    // index 2.
    const Model_material_entry wood = build_material(context(), file, 0, "m");
    EXPECT_EQ(wood.settings[0].texture->get_name(), "m/wood.dds");
    const Model_material_entry bark = build_material(context(), file, 2, "m");
    EXPECT_EQ(bark.settings[2].texture->get_name(), "m/bark.dds");
    EXPECT_EQ(bark.settings[0].values, (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    const Model_material_entry noise = build_material(context(), file, 5, "m");
    // The generated texture has the size written in the annotation, 128 by 64, not a size from the
    // extras.
    EXPECT_EQ(noise.settings[0].get_texture()->get_width(), 128);
    EXPECT_EQ(noise.settings[0].get_texture()->get_height(), 64);
    // Applied, the material sets what it has and nothing else.
    bark.apply();
    float keep[4];
    test_material->get_float_array(test_material->get_parameter_handle("p_keep"), keep, 4);
    EXPECT_EQ(keep[0], 0.25f);
    float tint[4];
    test_material->get_float_array(test_material->get_parameter_handle("p_tint"), tint, 4);
    EXPECT_EQ(tint[1], 0.25f);
}

TEST_F(Model_drawing, deformable_meshes_are_skinned_once_per_update)
{
    add_resource("walker.gltf", model_test::walker_model());
    Granny_object object;
    ASSERT_TRUE(object.load_granny_file("walker.gltf"));
    Anim_tree* tree = object.get_animation_tree();
    tree->set_root(tree->make_node<Anim_tree_animation>("nod",
                                                        Animation_manager::get_instance()->get_animation(
                                                            "walker.gltf#nod")));
    // The first render skins the mesh and clears the pose-changed flag. A second render with no
    // update reuses that result, so the count stays at 1.
    context()->begin_render();
    object.render();
    EXPECT_EQ(object.get_skin_count(), 1u);
    EXPECT_FALSE(object.is_pose_changed());
    object.render();
    EXPECT_EQ(object.get_skin_count(), 1u);
    // An update marks the pose changed, and the next render skins again, giving 2.
    object.update(0.02f);
    EXPECT_TRUE(object.is_pose_changed());
    object.render();
    EXPECT_EQ(object.get_skin_count(), 2u);
    // Picking after drawing reuses the skinned vertices.
    object.ray_test(Vector3(100, 0, 80), Vector3(-200, 0, 0));
    EXPECT_EQ(object.get_skin_count(), 2u);
    // While the object is invisible, the update still marks the pose changed, but render skips
    // skinning. The count stays at 2 and the flag stays set.
    object.set_visible(false);
    object.update(0.02f);
    object.render();
    EXPECT_TRUE(object.is_pose_changed());
    EXPECT_EQ(object.get_skin_count(), 2u);
    context()->end_render();
}

TEST_F(Model_drawing, a_closed_box_shows_its_front_faces_only_where_its_bone_puts_it)
{
    model_test::Gltf_builder b;
    const int holder = b.add_node("holder");
    // The box hangs from holder at model offset (0, 0, 2). Its drawn place therefore depends on
    // the node chain, not on the mesh alone.
    const int box = b.add_node("box", holder, {0, 0, 2});
    b.add_boxes(box, {{0, 0, 0}}, 0.5f);
    add_resource("box.gltf", b.json());
    Granny_object object;
    ASSERT_TRUE(object.load_granny_file("box.gltf"));
    // Heading 0 (the engine's mirrored placement); the box's node puts it
    // 200 forward (model x).
    object.set_direction(0.0f);
    struct Case
    {
        Vector3 position, look;
        bool box_seen;
    };
    // From 500 looking back along -x, the camera faces the box's outside. From 200, inside the
    // box, back faces are culled whichever way it looks, so the background shows. From the origin
    // looking +x, the box lies ahead.
    const Case cases[] = {
        {Vector3(500, 0, 0), Vector3(-1, 0, 0), true},
        // Inside the box every face turns away.
        {Vector3(200, 0, 0), Vector3(-1, 0, 0), false},
        {Vector3(200, 0, 0), Vector3(1, 0, 0), false},
        // Inside where the box would be without its bone's placement.
        {Vector3(0, 0, 0), Vector3(1, 0, 0), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position.x);
        Camera camera;
        camera.set_camera_projection_matrix(1.2f, 0.9f, 1000.0f, 1.0f);
        // The eye is at position and looks at position + look, with z up.
        camera.set_camera_view_matrix_from_look_at(c.position + c.look, c.position, Vector3(0, 0, 1));
        const std::array<int, 3> centre = draw_centre(object, camera);
        const bool background = centre[0] == 0 && centre[1] == 0 && centre[2] == 0x80;
        EXPECT_EQ(!background, c.box_seen) << centre[0] << " " << centre[1] << " " << centre[2];
    }
}
