// Models in adventure scenes: standing on the height map, hidden by the
// background where it is nearer, and casting shadows onto the floor.

#include "adventure_scene_factory.h"
#include "animation/anim_tree.h"
#include "maps/heightmap.h"
#include "models/gltf_builder.h"
#include "models/granny_object.h"
#include "render/render_group.h"
#include "scene/adventure_scene.h"
#include "scene/camera.h"
#include "scene/scene_manager.h"
#include "lighting/irradiance_file.h"
#include "tiny_scene.h"
#include "tolbek_render.h"

#include <cmath>
#include <cstring>

using namespace scene_test;

namespace {

// The floor scene's camera: 300 in front of the origin and 200 above it,
// looking at it; planes 10 and 1000, both angles 1 radian.
const Vector3 k_camera_position(0, -300, 200);
// The depth picture maps a view depth d to (d - 10) / 990 of the 16-bit range. The camera manifest
// gets the same planes and angles.
const float k_near = 10.0f, k_far = 1000.0f, k_angle = 1.0f;

// A 200 x 200 grey background whose depth is the ground plane z = 0 as the
// camera sees it (far where it sees no ground).
void write_floor_scene(const std::function<void(const std::string&, const std::string&)>& add)
{
    // look is (0, 0.832, -0.555) and up is (0, 0.555, 0.832); they are perpendicular. Their cross
    // product, right, works out to (-1, 0, 0).
    const Vector3 look = vector_normalize(Vector3(0, 0, 0) - k_camera_position);
    const Vector3 up = vector_normalize(Vector3(0, 200, 300));
    const Vector3 right = up.cross(look);
    // t ≈ 0.546 is half the height and width of the view plane at unit distance along look.
    const float t = std::tan(k_angle / 2);
    add("scenes/floor/background_z.dds", depth_picture(200, 200, [&](int x, int y) {
            // Pixel centres map to [-1, 1], with y flipped so that row 0 is the top of the view.
            const float nx = (x + 0.5f) / 100.0f - 1.0f, ny = 1.0f - (y + 0.5f) / 100.0f;
            const Vector3 ray = right * (nx * t) + up * (ny * t) + look;
            // Rays that run level or upward never meet the ground, so they get the far depth
            // 65535.
            if (ray.z >= 0.0f)
                return uint16_t(65535);
            // The look component of every ray is 1, so this is the depth along the view axis. For
            // the centre ray, 200 / 0.5547 ≈ 360.6 is the distance to the origin, stored as (360.6
            // - 10) / 990 × 65535 ≈ 23209.
            const float depth = -k_camera_position.z / ray.z;
            // The value is clamped to [0, 1] before scaling, so points nearer than the front plane
            // store 0.
            return uint16_t(std::min(std::max((depth - k_near) / (k_far - k_near), 0.0f), 1.0f) * 65535.0f);
        }));
    add("scenes/floor/background.dds", dxt1_solid(200, 200, 0x8410));
    add("scenes/floor/background.sprite", sprite_manifest("BACKGROUND_WITH_Z_BUFFER", 200, 200));
    char camera[512];
    // The front plane gets k_near and the back plane k_far. Both viewing angles use the same 1
    // radian as the depth picture, so the two agree.
    std::snprintf(camera, sizeof camera,
                  "[camera]\nbackplane_z=%g\nfrontplane_z=%g\nhorizontal_viewing_angle=%g\nvertical_viewing_angle=%g\n"
                  "look_x=%g\nlook_y=%g\nlook_z=%g\nup_x=%g\nup_y=%g\nup_z=%g\npos_x=%g\npos_y=%g\npos_z=%g\n",
                  k_far, k_near, k_angle, k_angle, look.x, look.y, look.z, up.x, up.y, up.z, k_camera_position.x,
                  k_camera_position.y, k_camera_position.z);
    add("scenes/floor/scene", "[sprites]\nbackground=scenes/floor/background.sprite\n[cameras]\ncamera_list=camera\n"
                              "camera=\n" + std::string(camera));
}

// Draws a model as the scene's characters are drawn: its shadow, then the
// model with the camera's transform.
class Model_in_scene : public Renderable
{
public:
    // Neither the scene nor the object is owned; both must outlive the drawing while it sits in a
    // render group.
    Model_in_scene(Adventure_scene* scene, Granny_object* object) : m_scene(scene), m_object(object) {}
    void render(Render_context*) override
    {
        Adventure_render* renderer = Adventure_render::get_instance();
        renderer->render_shadows({m_object});
        Matrix transform;
        // The camera transform is fetched on every render, so it follows whatever camera is
        // current at draw time.
        m_scene->get_current_camera()->get_camera_transform_matrix(&transform);
        renderer->set_transform(transform);
        m_scene->render_model(*m_object);
    }

private:
    Adventure_scene* m_scene;
    Granny_object* m_object;
};

struct Rgb
{
    int r, g, b;
};

class Scene_models_test : public Hub_test
{
protected:
    void SetUp() override
    {
        Hub_test::SetUp();
        m_render = Tolbek_render::init_instance(false);
        ASSERT_NE(m_render, nullptr);
        Game_hub::get_instance()->get_scene_manager()->set_scene_factory(&m_factory);
        auto add = [this](const std::string& id, const std::string& content) { add_resource(id, content); };
        write_floor_scene(add);
        Tiny_scene_writer::write("tiny", add);
        add_resource("walker.gltf", model_test::walker_model());
    }

    Adventure_scene* enter(const std::string& scene)
    {
        Scene_manager* manager = Game_hub::get_instance()->get_scene_manager();
        manager->set_current_scene(scene);
        return dynamic_cast<Adventure_scene*>(manager->get_current_scene());
    }

    // The doubled picture after one frame, row by row.
    std::vector<Rgb> frame()
    {
        m_render->render();
        Texture* target = m_render->get_colour_target();
        const Lock_pointer lock = target->lock(true);
        std::vector<Rgb> pixels;
        // The 200 x 200 loop matches the floor scene's background. Rows step by
        // lock.scanline_width because a row in the target may be wider than 200 × 4 bytes.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
            {
                const uint8_t* p = static_cast<const uint8_t*>(lock.data) + y * lock.scanline_width + x * 4;
                // The target stores each pixel blue first, so bytes 2, 1 and 0 become red, green
                // and blue.
                pixels.push_back(Rgb{p[2], p[1], p[0]});
            }
        target->unlock();
        return pixels;
    }

    Adventure_scene_factory m_factory;
    Tolbek_render* m_render = nullptr;
};

} // namespace

TEST_F(Scene_models_test, a_model_stands_on_the_height_map_raised_by_its_offsets)
{
    Adventure_scene* scene = enter("scenes/tiny");
    ASSERT_NE(scene, nullptr);
    const Heightmap* ground = scene->get_current_height_map();
    ASSERT_NE(ground, nullptr);
    Granny_object object;
    ASSERT_TRUE(object.load_granny_file("walker.gltf"));
    const float points[][2] = {{-15, 10}, {5, -5}, {12, 3}};
    for (const auto& p : points)
    {
        object.set_position(p[0], p[1]);
        const float z = object.get_z_absolute();
        // With no offset the model's z equals the height map's height at its position.
        EXPECT_EQ(z, ground->get_height(p[0], p[1]));
        // Setting the same position again must give the same z, so the height is not added twice.
        object.set_position(p[0], p[1]);
        EXPECT_EQ(object.get_z_absolute(), z);
        // The offset adds to the ground height; it is reset to 0 before the next point is checked.
        object.set_z_offset(0.5f);
        EXPECT_FLOAT_EQ(object.get_z_absolute(), z + 0.5f);
        object.set_z_offset(0.0f);
    }
}

TEST_F(Scene_models_test, a_model_is_hidden_where_the_background_is_nearer_and_shadows_the_floor)
{
    Adventure_scene* scene = enter("scenes/floor");
    ASSERT_NE(scene, nullptr);
    Granny_object object;
    ASSERT_TRUE(object.load_granny_file("walker.gltf"));
    object.set_direction(0.0f);
    object.set_position(0.0f, 0.0f);
    Model_in_scene drawing(scene, &object);
    Render_group* group = Game_hub::get_instance()->get_render_group();
    group->add(&drawing);

    // Four frames are drawn: sunk 300 below the floor, standing without shadows, standing with
    // shadows, and the bare floor after the model is removed. Each change to shadow rendering is
    // followed by render_context_reset before the next frame.
    m_render->set_shadow_render(false);
    m_render->render_context_reset();
    object.set_z_offset(-300.0f);
    const std::vector<Rgb> sunk = frame();
    object.set_z_offset(0.0f);
    const std::vector<Rgb> unshadowed = frame();
    m_render->set_shadow_render(true);
    m_render->render_context_reset();
    const std::vector<Rgb> shadowed = frame();
    group->remove(&drawing);
    m_render->set_shadow_render(false);
    m_render->render_context_reset();
    const std::vector<Rgb> floor = frame();

    // Under the floor the model is hidden by the background's depth.
    int model_pixels = 0, darkened = 0, brightened = 0;
    float darkened_x = 0;
    for (size_t i = 0; i < floor.size(); ++i)
    {
        // If every green value matches the bare floor, the sunk model is fully hidden by the
        // background's depth.
        EXPECT_EQ(sunk[i].g, floor[i].g) << i;
        // Only green is compared. Pixels the model covers are counted as model. Of the rest, none
        // may get brighter with shadows on, and those below 70 % count as shadow and must be close
        // to half.
        if (unshadowed[i].g != floor[i].g)
            ++model_pixels;
        else if (shadowed[i].g > unshadowed[i].g)
            ++brightened;
        else if (shadowed[i].g < unshadowed[i].g * 0.7f)
        {
            ++darkened;
            // i % 200 is the pixel's column, since frame() fills rows of 200.
            darkened_x += static_cast<float>(i % 200);
            // The no-volume light leaves half the colour.
            EXPECT_NEAR(shadowed[i].g, unshadowed[i].g * 0.5f, 3.0f) << i;
        }
    }
    EXPECT_GT(model_pixels, 200);
    EXPECT_GT(darkened, 100);
    EXPECT_EQ(brightened, 0);
    // The light comes from +x, +y, +z; the camera's right is -x: the shadow
    // falls to the right of the model, which stands at the middle.
    EXPECT_GT(darkened_x / std::max(darkened, 1), 100.0f);
}

TEST_F(Scene_models_test, models_are_lit_from_the_volume_only_where_there_is_one)
{
    Adventure_scene* scene = enter("scenes/floor");
    ASSERT_NE(scene, nullptr);
    Granny_object object;
    ASSERT_TRUE(object.load_granny_file("walker.gltf"));
    object.set_direction(0.0f);
    Model_in_scene drawing(scene, &object);
    Game_hub::get_instance()->get_render_group()->add(&drawing);
    auto standard = [this] { return context()->get_link_effect("standard"); };

    // With no volume loaded, the standard link effect is the direct-light one, and enabling
    // irradiance alone does not change it.
    m_render->render_context_reset();
    EXPECT_EQ(standard(), "adventure_solid_dl");
    const std::vector<Rgb> direct = frame();
    scene->enable_irradiance(true);
    EXPECT_EQ(standard(), "adventure_solid_dl");

    // A volume of one cell whose corners all hold a bright white light.
    irradiance_test::Volume_file volume;
    // Only L0 of each channel is set to 6; all other coefficients are 0, so the light is the same
    // white from every direction.
    Irradiance_sample bright = irradiance_test::numbered_sample(0.0f);
    for (int i = 0; i < 9; ++i)
        bright.red[i] = bright.green[i] = bright.blue[i] = i == 0 ? 6.0f : 0.0f;
    volume.sample(bright);
    // The cell spans ±1000 on every axis, so the model lies inside it wherever it stands.
    volume.cell(false, Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000), std::vector<uint32_t>(8, 0));
    add_resource("scenes/floor/light.irr", volume.bytes());
    ASSERT_TRUE(scene->load_irradiance("scenes/floor/light.irr"));
    const std::vector<Rgb> lit = frame();
    EXPECT_EQ(standard(), "adventure_solid_irr");
    int brighter = 0;
    for (size_t i = 0; i < lit.size(); ++i)
        brighter += lit[i].g > direct[i].g + 20;
    EXPECT_GT(brighter, 100);

    scene->enable_irradiance(false);
    EXPECT_EQ(standard(), "adventure_solid_dl");
    // The drawing is a local object the group points to, so it is removed before the test returns.
    Game_hub::get_instance()->get_render_group()->remove(&drawing);
}
